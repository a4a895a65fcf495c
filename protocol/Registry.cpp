/*
 * Keeps one line's sensor records in a vector, in the order they were appended. Each method holds
 * the mutex only for its own duration, so a count read earlier may be out of date at the next
 * lookup. At then returns null, which a loop over the records has to test for.
 */
#include "protocol/Registry.h"

#include "platform/NumberText.h"

#include <algorithm>
#include <cstdio>

namespace protocol {

std::uint8_t TRegistry::Count() const
{
    std::lock_guard lock(mutex_);
    // Fits eight bits because Append stops at 255 records.
    return static_cast<std::uint8_t>(devices_.size());
}

TDevicePtr TRegistry::At(int index) const
{
    std::lock_guard lock(mutex_);
    if (index < 0 || index >= static_cast<int>(devices_.size()))
        return nullptr;
    return devices_[index];
}

TDevicePtr TRegistry::Append(const QByteArray& address)
{
    std::lock_guard lock(mutex_);
    if (devices_.size() >= kMaxDevices)
        return nullptr;
    devices_.push_back(std::make_shared<TDevice>(address));
    return devices_.back();
}

void TRegistry::Clear()
{
    std::lock_guard lock(mutex_);
    devices_.clear();
}

TDevicePtr TRegistry::FindByAddress(QByteArrayView address) const
{
    std::lock_guard lock(mutex_);
    for (const auto& device : devices_)
        if (QByteArrayView(device->address) == address)
            return device;
    return nullptr;
}

bool TRegistry::AnyStreaming() const
{
    std::lock_guard lock(mutex_);
    return std::any_of(devices_.begin(), devices_.end(), [](const TDevicePtr& d) { return d->streaming.load(); });
}

TDevicePtr TRegistry::NamedBy(const QString& text) const
{
    const std::int32_t number = platform::StrToInt(text);
    char digits[12];
    const auto value = static_cast<std::uint32_t>(number);
    // Decimal "10" becomes "0A", the upper-case form compared with the stored addresses.
    const int length = std::snprintf(digits, sizeof digits, "%02X", value);
    // Called without the lock: FindByAddress takes the mutex itself, and it is not recursive.
    return FindByAddress(QByteArrayView(digits, length));
}

}  // namespace protocol
