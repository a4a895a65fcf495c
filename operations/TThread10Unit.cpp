#include "operations/TThread10Unit.h"

void TThread10::Execute()
{
    ShowText("Label9", QStringLiteral("Останавливаем поток"));
    // StopStream always reports success: one attempt, no test of the terminate flag.
    if (!SendStep([](TDevice& device) { return device.StopStream(); }))
        return;
    if (!WaitStep() || Terminated())
        return;
    ShowText("Label9", QStringLiteral("Поток остановлен"));
}
