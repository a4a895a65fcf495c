/*
 * Writes the page's registers in their fixed order, each through the gate. A new address is
 * followed at once, because the next request must already carry it; a new speed is followed only
 * after the last write, when the gate is open again. Written is shown only if all of this
 * succeeded.
 */
#include "operations/workers/WriteParametersWorker.h"

#include "operations/RegisterMap.h"
#include "platform/NumberText.h"
#include "protocol/WireProtocol.h"

#include <optional>

namespace operations {

using protocol::AddressText;
using protocol::TDevice;
using protocol::TDevicePtr;

namespace {
constexpr std::uint8_t kAddressRegister = 0x01;
}  // namespace

void TWriteParametersWorker::Execute()
{
    const QChar separator = platform::DecimalSeparator();
    TParametersView& parameters = Views().parameters;
    OnWindow([&] { parameters.ShowParametersStatus(TParametersStatus::Writing); });

    TParameterPage page;
    bool pageTaken = false;
    std::optional<std::int32_t> rate;  // once the speed is sent
    for (const std::uint8_t number : regmap::kWriteOrder) {
        if (!regmap::Sends(scope_, number))
            continue;
        const regmap::TParameter& row = *regmap::ParameterOf(number);
        // Formed now, after the previous request went out; a text that does not parse
        // throws and ends the write here.
        if (regmap::TakesPageAnew(row, number) || !pageTaken) {
            // The page is copied on the window's thread, and the copy serves the following
            // registers until a row asks for a fresh one.
            if (!OnWindow([&] { page = parameters.ParameterPage(); }))
                return;
            pageTaken = true;
        }
        const QByteArray value = regmap::WriteValueText(row, number, page, separator);
        // Only remembered here: the registers still to be sent go out at the port's present speed.
        if (row.write == regmap::TWriteRule::UartSpeedTable)
            rate = regmap::UartSpeedRate(page.*row.item);

        const QByteArray registerText = regmap::RegisterText(number);
        if (!SendStep([&](TDevice& device) { return device.WriteRegister(Gate(), Link(), registerText, value); }))
            return;
        // The write has just been taken by the gate; its answer is not waited for before the
        // record moves.
        if (number == kAddressRegister && !FollowAddress())
            return;
    }
    if (!WaitStep())
        return;
    if (rate && !FollowSpeed(*rate))
        return;
    ShowWritten();
}

bool TWriteParametersWorker::FollowAddress()
{
    bool followed = false;
    const bool ran = OnWindow([&] {
        const TDevicePtr& device = Sensor();
        if (!device)
            return;
        // The record moves with the sensor: the steps that follow reach it at its new address.
        const QString address = Views().parameters.ParameterPage().NetworkAddress;
        // A text that is no number throws here, before the record or the selector has changed, and
        // OnWindow passes the exception on to the worker.
        device->address = AddressText(platform::StrToInt(address));
        Views().sensors.SensorReaddressed(SensorText(), address);
        followed = true;
    });
    return ran && followed;
}

bool TWriteParametersWorker::FollowSpeed(std::int32_t rate)
{
    // A worker given up on leaves the link alone.
    bool followed = false;
    GuardedStep([&] {
        const TDevicePtr& device = Sensor();
        if (!device)
            return;
        // Set before the rates are compared, so a speed the record already has counts as followed
        // and the port is not reopened.
        followed = true;
        if (rate == device->baud)
            return;
        device->baud = rate;
        Link().Close();
        Link().SetSpeed(device->baud);
        Link().Open();
    });
    return followed;
}

void TWriteParametersWorker::ShowWritten()
{
    GuardedStep([this] { OnWindow([this] { Views().parameters.ShowParametersStatus(TParametersStatus::Written); }); });
}

}  // namespace operations
