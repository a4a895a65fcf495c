// Program entry: no arguments are read; returns when the main window has been closed.

#include "app/WindowProgram.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    return RunWindow(application);
}
