#pragma once
// The run of the program between the toolkit's start and its end: the window, its
// event loop, and the end of the run in order (threads stopped, registry emptied,
// window torn down with its link).

#include <QApplication>

#include <chrono>
#include <functional>

class TForm1;

// How long the end of the run waits for running operations to notice they must stop.
inline constexpr std::chrono::milliseconds kEndOfRunLimit{3000};

// `shown` runs once the window is up (tests drive the window from there).
int RunWindow(QApplication& application, const std::function<void(TForm1&)>& shown = {});
