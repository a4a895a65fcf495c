#include "operations/TThread3Unit.h"

#include "operations/LinkAccess.h"
#include "operations/RegisterMap.h"
#include "platform/NumberText.h"
#include "platform/Synchronize.h"
#include "protocol/WindowAccess.h"

#include <algorithm>
#include <exception>
#include <mutex>

namespace {

constexpr std::uint8_t kAddressRegister = 0x01;

// Runs `access` with the window on the window's thread and hands its failure back to
// the calling worker. False when there was no window to run it on.
template <typename Access>
bool OnWindowOrThrow(Access access)
{
    bool ran = false;
    std::exception_ptr failure;
    platform::Synchronize([&] {
        TWindowAccess* window = Window();
        if (!window)
            return;
        try {
            access(*window);
            ran = true;
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (failure)
        std::rethrow_exception(failure);
    return ran;
}

}  // namespace

void TThread3::Execute()
{
    const QChar separator = platform::DecimalSeparator();
    ShowText("Label2", QStringLiteral("Запись..."));

    regmap::TControlState state;
    std::int32_t rate = 0;
    for (const std::uint8_t number : regmap::kWriteOrder) {
        const regmap::TParameter& row = *regmap::ParameterOf(number);
        // Formed now, after the previous request went out; a text that does not parse
        // throws and ends the write here.
        if (regmap::ReadsControls(row, number) &&
            !OnWindowOrThrow([&](TWindowAccess& window) { state = regmap::ReadControls(window, row); }))
            return;
        const QByteArray value = regmap::WriteValueText(row, number, state, separator);
        if (row.write == regmap::TWriteRule::UartSpeedTable)
            rate = regmap::UartSpeedRate(state.item);

        const QByteArray registerText = regmap::RegisterText(number);
        if (!SendStep([&](TDevice& device) { return device.WriteRegister(registerText, value); }))
            return;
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
    bool followed = false;
    const bool ran = OnWindowOrThrow([&](TWindowAccess& window) {
        const QString current = window.Text("ComboBox1");
        const QString address = window.Text("LabeledEdit1");
        const TDevicePtr device = ChangeDevice(current);
        if (!device)
            return;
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
    // Under the guard: a worker given up on leaves the link alone.
    std::lock_guard lock(Supervision->Guard);
    if (Terminated())
        return false;
    const TDevicePtr device = Selected();
    if (!device)
        return false;
    if (rate != device->Baud) {
        device->Baud = rate;
        LinkClose();
        LinkSetSpeed(device->Baud);
        LinkOpen();
    }
    return true;
}

void TThread3::ShowWritten()
{
    std::lock_guard lock(Supervision->Guard);
    if (!Terminated())
        ShowText("Label2", QStringLiteral("Параметры записаны"));
}
