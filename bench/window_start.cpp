// The window's start against a bare Qt widgets program's, in the same run, in turn: from
// the parent's start of the child to the first paint of the child's window (offscreen).
// The child is this program again with --child: the window program as distance-sensor
// runs it (app::RunProgram: options, settings, language, the composition root, the window
// shown), watched from the application's start; or bench/bare_window, a QApplication and
// one empty QWidget shown. Each child prints the monotonic clock at its window's first
// paint (ours also once its port box is filled) and exits. The children keep their
// settings in a directory of this run (after the first round, ours starts as a second
// start does, with the port remembered).
// Plain program; prints one line per figure.
//   window_start [rounds]   (20 unless given)

#include "app/WindowProgram.h"
#include "ui/MainWindow.h"

#include <QApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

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

void PrintClock()
{
    std::printf("%lld\n", MonotonicNs());
    std::fflush(stdout);
}

// Prints the clock at the first paint of the window and once its ports are listed, and quits.
class TWatch final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* form = qobject_cast<ui::TMainWindow*>(watched);
        if (form && event->type() == QEvent::Paint && !painted_) {
            painted_ = true;
            PrintClock();
            if (form->PortsListed())
                Listed();
            else
                connect(form, &ui::TMainWindow::PortsFound, this, &TWatch::Listed);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void Listed()
    {
        PrintClock();
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }

    bool painted_ = false;
};

TWatch* watch = nullptr;

// Run by every application the program makes; the window's is watched.
void WatchWindow()
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        qApp->installEventFilter(watch);
}

int Child(char* program)
{
    TWatch child;
    watch = &child;
    qAddPreRoutine(WatchWindow);
    char* arguments[] = {program, nullptr};
    return app::RunProgram(1, arguments, "bench");
}

// The clocks a child printed, as milliseconds from its start; empty on failure.
std::vector<double> StartToShown(const QString& program, const QStringList& arguments, const QString& settings)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), settings);
    child.setProcessEnvironment(environment);
    const long long started = MonotonicNs();
    child.start(program, arguments);
    if (!child.waitForFinished(30000) || child.exitCode() != 0)
        return {};
    std::vector<double> times;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty())
            times.push_back(double(line.trimmed().toLongLong() - started) / 1e6);
    return times;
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
        return Child(argv[0]);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    QCoreApplication application(argc, argv);
    const QTemporaryDir settings;
    std::vector<double> ours, listed, bare;
    for (int round = 0; round < rounds; ++round) {
        const std::vector<double> window =
            StartToShown(QCoreApplication::applicationFilePath(), {"--child"}, settings.path());
        const std::vector<double> plain = StartToShown(BARE_PROGRAM, {}, settings.path());
        if (window.size() != 2 || plain.size() != 1) {
            std::fprintf(stderr, "a child failed\n");
            return 1;
        }
        ours.push_back(window[0]);
        listed.push_back(window[1]);
        bare.push_back(plain[0]);
    }
    std::printf("start to shown window: ours %.1f ms (ports listed at %.1f ms), bare Qt widgets %.1f ms "
                "(medians of %d each, in turn): %.2f times\n",
                Median(ours), Median(listed), Median(bare), rounds, Median(ours) / Median(bare));
    return 0;
}
