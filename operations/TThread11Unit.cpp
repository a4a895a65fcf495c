#include "operations/TThread11Unit.h"

void TThread11::Execute()
{
    if (!SendStep([](TDevice& device) { return device.SaveToFlash(); }))
        return;
    if (!WaitStep())
        return;
    ShowText("Label2", QStringLiteral("Параметры записанны в FLASH"));
}
