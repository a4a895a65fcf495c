#include "operations/TThread5Unit.h"

#include "protocol/WindowAccess.h"

void TThread5::Execute()
{
    ShowText("Label9", QStringLiteral("Запускаем поток"));
    if (!SendStep([](TDevice& device) { return device.PowerOn(); }))
        return;
    if (!WaitStep() || Terminated())
        return;
    // Finished on the window's thread before "ST" goes out, so no point of the new
    // stream is cleared away.
    OnWindow([](TWindowAccess& window) { window.ClearSeries(); });
    if (!SendStep([](TDevice& device) { return device.StartStream(); }))
        return;
    if (!WaitStep() || Terminated())
        return;
    ShowText("Label9", QStringLiteral("Поток запущен"));
}
