#pragma once
// The console of a program: whether a stream goes to a terminal, and Ctrl-C (SIGINT) and
// SIGTERM, which the command-line tool and the window take as a request to stop.

#include <cstdio>
#include <functional>

namespace platform {

bool IsTerminal(std::FILE* stream);

// From now on the first Ctrl-C (on Unix also SIGTERM) runs `stop` on the main thread, from
// its event loop, instead of ending the process; a second one ends it as usual. A closed
// pipe on standard output no longer ends the process either: writing to it fails instead.
// Call once, on the main thread, after the application object exists.
void CatchInterrupt(std::function<void()> stop);

}  // namespace platform
