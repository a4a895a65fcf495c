// The bare Qt widgets program window_start measures the window's start against: one empty
// QWidget shown; prints the monotonic clock at its first paint and exits.

#include <QApplication>
#include <QWidget>

#include <cstdio>

#include <time.h>

namespace {

class TWindow final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        if (done_)
            return;
        done_ = true;
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        std::printf("%lld\n", (long long)t.tv_sec * 1000000000LL + t.tv_nsec);
        std::fflush(stdout);
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }

private:
    bool done_ = false;
};

}  // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    TWindow window;
    window.resize(879, 486);
    window.show();
    return application.exec();
}
