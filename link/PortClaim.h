#pragma once
// Claiming a local serial port on Unix exclusively without writing a lock file: an
// advisory lock on the descriptor (flock), which another instance of this program is
// refused by, and the tty's exclusive mode (TIOCEXCL), which refuses every other program's
// opening but root's; a port that another program holds by a lock file of its own (the
// UUCP convention, as Qt Serial Port and minicom make them) is left to it.

#include "link/Port.h"

#include <QString>

namespace ds_link {

// Opens `path` for reading and writing, non-blocking, and claims it: the descriptor, or -1
// with the reason in `failure`.
int ClaimPort(const QString& path, TOpenFailure& failure);
// Lets the claim go and closes the descriptor.
void ReleasePort(int fd);

}  // namespace ds_link
