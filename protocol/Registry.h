#pragma once
// The registry of the sensors found on one line. Records are shared so that a worker still
// holding one after the registry was emptied never sees it freed under its hands. Safe
// from any thread.

#include "protocol/Device.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <mutex>
#include <vector>

namespace protocol {

class TRegistry {
public:
    static constexpr int kMaxDevices = 255;

    std::uint8_t Count() const;
    // The record at `index`, or null.
    TDevicePtr At(int index) const;
    // Appends a new record; null (and nothing made) when the registry already holds 255.
    TDevicePtr Append(const QByteArray& address);
    void Clear();
    // First record whose address equals `address` exactly.
    TDevicePtr FindByAddress(QByteArrayView address) const;
    // Whether the result stream of some record is on.
    bool AnyStreaming() const;
    // The record named by a decimal text (as the sensor selector shows it), or null. A text
    // that is not an integer throws platform::EConvertError.
    TDevicePtr NamedBy(const QString& text) const;

private:
    mutable std::mutex mutex_;
    std::vector<TDevicePtr> devices_;  // guarded by mutex_
};

}  // namespace protocol
