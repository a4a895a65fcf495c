#pragma once
// Running a routine on the window's thread (the application's main thread) and waiting
// for it. Called on the window's thread, the routine runs at once. Once shutdown has
// begun, routines that have not started are dropped, so that no thread ever touches a
// window that is being torn down, and no caller waits on an event loop that has ended.

#include <functional>

namespace platform {

// True when the routine ran.
bool Synchronize(const std::function<void()>& routine);

bool OnWindowThread();

// Called once by the window's thread when the run ends.
void BeginShutdown();
bool ShuttingDown();

}  // namespace platform
