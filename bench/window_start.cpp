// The window's start against a bare Qt widgets program's, in the same run, in turn: from
// the parent's fork of the child to the first paint of the child's window (offscreen).
// The child is this program again with --child: the window program's composition root
// (the serial link, the operations, the window) built as the window program builds it,
// its window shown; or bench/bare_window, a QApplication and one empty QWidget shown.
// Each child prints the monotonic clock at its window's first paint and exits.
// Plain program; prints one line per figure.
//   window_start [rounds]   (20 unless given)

#include "app/WindowProgram.h"
#include "ui/MainWindow.h"

#include <QApplication>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <time.h>

namespace {

long long MonotonicNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

// Prints the clock at the first paint of the window it watches, and quits.
class TFirstPaint final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !done_) {
            done_ = true;
            std::printf("%lld\n", MonotonicNs());
            std::fflush(stdout);
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool done_ = false;
};

int Child(int argc, char* argv[])
{
    QApplication application(argc, argv);
    app::TWindowProgram program;
    TFirstPaint watch;
    program.Form().installEventFilter(&watch);
    program.Form().show();
    return application.exec();
}

// Milliseconds from the start of `program` to its window's first paint; < 0 on failure.
double StartToShown(const QString& program, const QStringList& arguments)
{
    QProcess child;
    const long long started = MonotonicNs();
    child.start(program, arguments);
    if (!child.waitForFinished(30000) || child.exitCode() != 0)
        return -1;
    const long long shown = child.readAllStandardOutput().trimmed().toLongLong();
    return double(shown - started) / 1e6;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
        return Child(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    QCoreApplication application(argc, argv);
    std::vector<double> ours, bare;
    for (int round = 0; round < rounds; ++round) {
        const double window = StartToShown(QCoreApplication::applicationFilePath(), {"--child"});
        const double plain = StartToShown(BARE_PROGRAM, {});
        if (window < 0 || plain < 0) {
            std::fprintf(stderr, "a child failed\n");
            return 1;
        }
        ours.push_back(window);
        bare.push_back(plain);
    }
    std::printf("start to shown window: ours %.1f ms, bare Qt widgets %.1f ms (medians of %d each, in turn): "
                "%.2f times\n",
                Median(ours), Median(bare), rounds, Median(ours) / Median(bare));
    return 0;
}
