#include "app/RunWindow.h"

#include "ui/Unit1.h"

#include <memory>

int RunWindow(QApplication& application, const std::function<void(TForm1&)>& shown)
{
    auto form = std::make_unique<TForm1>();
    form->show();
    if (shown)
        shown(*form);
    const int status = application.exec();
    TForm1::EndRun(kEndOfRunLimit);
    form.reset();
    return status;
}
