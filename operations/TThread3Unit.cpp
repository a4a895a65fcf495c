/*
 * Writes the parameters from the window's controls to the sensor, one register per request, in the
 * order of regmap::kWriteOrder. Two of the values also change things on this side: after the
 * address register, the device record and the selector take the new address; after the last
 * request, the link is reopened if the speed differs. A failed step ends the write, and the
 * registers already sent are not put back.
 */
#include "operations/TThread3Unit.h"

#include "operations/LinkAccess.h"
#include "operations/RegisterMap.h"
#include "platform/NumberText.h"
#include "protocol/WindowAccess.h"

#include <algorithm>

namespace {
constexpr std::uint8_t kAddressRegister = 0x01;
}  // namespace

void TThread3::Execute()
{
    const QChar separator = platform::DecimalSeparator();
    ShowText("Label2", QStringLiteral("Запись..."));

    // Kept across the loop: a register that does not read the controls is formed from the state an
    // earlier one left.
    regmap::TControlState state;
    std::int32_t rate = 0;
    for (const std::uint8_t number : regmap::kWriteOrder) {
        const regmap::TParameter& row = *regmap::ParameterOf(number);
        // Formed now, after the previous request went out; a text that does not parse
        // throws and ends the write here.
        if (regmap::ReadsControls(row, number) &&
            !OnWindow([&](TWindowAccess& window) { state = regmap::ReadControls(window, row); }))
            return;
        const QByteArray value = regmap::WriteValueText(row, number, state, separator);
        // Only remembered here: the link changes speed after the last wait, so the remaining
        // requests still go out at the old one.
        if (row.write == regmap::TWriteRule::UartSpeedTable)
            rate = regmap::UartSpeedRate(state.item);

        const QByteArray registerText = regmap::RegisterText(number);
        if (!SendStep([&](TDevice& device) { return device.WriteRegister(registerText, value); }))
            return;
        // Done before the next register, so that its request is made from a record that already
        // holds the new address.
        if (number == kAddressRegister && !FollowAddress())
            return;
    }
    if (!WaitStep())
        return;
    if (!FollowSpeed(rate))
        return;
    ShowWritten();
}

bool TThread3::FollowAddress()
{
    // Set at the end of the callback, to tell a callback that found no device from one that did
    // its work.
    bool followed = false;
    const bool ran = OnWindow([&](TWindowAccess& window) {
        const QString current = window.Text("ComboBox1");
        const QString address = window.Text("LabeledEdit1");
        const TDevicePtr device = ChangeDevice(current);
        if (!device)
            return;
        // A text that is not a number throws here, before the list and the selector have changed.
        device->Address = AddressText(platform::StrToInt(address));
        QStringList items = window.Items("ComboBox1");
        std::replace(items.begin(), items.end(), current, address);
        std::sort(items.begin(), items.end());
        window.SetItems("ComboBox1", items);
        window.SetText("ComboBox1", address);
        followed = true;
    });
    return ran && followed;
}

bool TThread3::FollowSpeed(std::int32_t rate)
{
    // A worker given up on leaves the link alone.
    bool followed = false;
    GuardedStep([&] {
        const TDevicePtr device = Selected();
        if (!device)
            return;
        // Set before the speeds are compared: an unchanged speed is a success too, and leaves the
        // link open as it is.
        followed = true;
        if (rate == device->Baud)
            return;
        device->Baud = rate;
        LinkClose();
        LinkSetSpeed(device->Baud);
        LinkOpen();
    });
    return followed;
}

void TThread3::ShowWritten()
{
    GuardedStep([] { ShowText("Label2", QStringLiteral("Параметры записаны")); });
}
