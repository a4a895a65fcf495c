// An operation that names a window control.
#include <QLabel>
const char* kStatus = "Label2";
