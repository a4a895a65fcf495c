/*
 * Sends the defaults request, then shows progress and rereads the registers.
 */
#include "operations/TThread9Unit.h"

void TThread9::Execute()
{
    if (!SendStep([this](TDevice& device) { return device.SetDefaults(Link()); }))
        return;
    ShowStatus(TParametersStatus::Reading);
    ReadParameters();
}
