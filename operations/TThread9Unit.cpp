#include "operations/TThread9Unit.h"

void TThread9::Execute()
{
    if (!SendStep([](TDevice& device) { return device.SetDefaults(); }))
        return;
    ShowText("Label2", QStringLiteral("Чтение..."));
    ReadParameters();
}
