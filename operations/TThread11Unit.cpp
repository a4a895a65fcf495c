/*
 * Sends the save request and shows the saved status only after the wait for it succeeds.
 */
#include "operations/TThread11Unit.h"

void TThread11::Execute()
{
    if (!SendStep([this](TDevice& device) { return device.SaveToFlash(Link()); }))
        return;
    if (!WaitStep())
        return;
    TParametersView& parameters = Views().parameters;
    OnWindow([&] { parameters.ShowParametersStatus(TParametersStatus::SavedToFlash); });
}
