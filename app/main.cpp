// Program entry: the window, until it is closed. Options: --help, --version, --language.

#include "BuildVersion.h"
#include "app/WindowProgram.h"

int main(int argc, char* argv[]) { return app::RunProgram(argc, argv, kBuildVersion); }
