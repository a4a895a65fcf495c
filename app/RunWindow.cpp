#include "app/RunWindow.h"

#include "ui/Unit1.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

int RunWindow(QApplication& application, const std::function<void(TForm1&)>& shown)
{
    auto form = std::make_unique<TForm1>();
    form->show();
    if (shown)
        shown(*form);
    const int status = application.exec();
    if (!TForm1::EndRun(kEndOfRunLimit)) {
        // A thread still runs and may yet reach the window or the link: leave both to
        // the process, which ends without running static destructors under that thread.
        (void)form.release();
        std::fflush(nullptr);
        std::quick_exit(status);
    }
    form.reset();
    return status;
}
