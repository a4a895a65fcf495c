// Program entry: the window, its event loop, and the end of the run.

#include "ui/Unit1.h"

#include <QApplication>

#include <memory>

namespace {
// How long the end of the run waits for running operations to notice they must stop.
constexpr std::chrono::milliseconds kEndOfRunLimit{3000};
}  // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    auto form = std::make_unique<TForm1>();
    form->show();
    const int status = application.exec();
    TForm1::EndRun(kEndOfRunLimit);
    form.reset();
    return status;
}
