/*
 * Tells whether a stream is a terminal and turns an interrupt into a call on the main thread. The
 * interrupt arrives outside the event loop, on another thread on Windows and in a signal handler
 * on Unix, so neither handler runs the stored function itself: one queues RunStop, the other
 * writes a byte that a socket notifier answers with RunStop.
 */
#include "platform/Console.h"

#include <QCoreApplication>
#include <QMetaObject>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

std::function<void()>& StopHandler()
{
    static std::function<void()> stop;
    return stop;
}

void RunStop()
{
    if (StopHandler())
        StopHandler()();
}

#ifdef Q_OS_WIN
BOOL WINAPI OnConsoleEvent(DWORD event)
{
    // FALSE passes other events, such as closing the console, to the next handler.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);  // the next one ends the process
    QMetaObject::invokeMethod(QCoreApplication::instance(), &RunStop, Qt::QueuedConnection);
    return TRUE;
}
#else
// The signal handler may only write: the byte wakes the main thread's notifier.
int signalPipe[2] = {-1, -1};

void OnSignal(int)
{
    const char byte = 1;
    // The result may be ignored: the socket does not block, and when it is full a wake-up is
    // already waiting.
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}
#endif

}  // namespace

bool IsTerminal(std::FILE* stream)
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(stream)) != 0;
#else
    return ::isatty(::fileno(stream)) != 0;
#endif
}

void CatchInterrupt(std::function<void()> stop)
{
    StopHandler() = std::move(stop);
#ifdef Q_OS_WIN
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
    // A repeated call ends here: it has replaced the function and needs no second notifier.
    if (signalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte = 0;
        // The byte must be taken out, or the notifier would fire again at once.
        [[maybe_unused]] const auto read = ::read(signalPipe[0], &byte, 1);
        RunStop();
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;  // the second signal ends the process
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

}  // namespace platform
