// The table of the outlet kinds: each kind's header names its entry.

#include "cli/ModbusOutlet.h"
#include "cli/MqttPublisher.h"
#include "cli/Outlet.h"

namespace cli {

const std::vector<TOutletKind>& OutletKinds()
{
    static const std::vector<TOutletKind> kinds = {
        MqttOutletKind(),
        ModbusOutletKind(),
    };
    return kinds;
}

}  // namespace cli
