#pragma once
// The device under the serial link: a local serial port (link/SerialDevice.h) or a
// network serial server (link/NetworkDevice.h). The link's I/O thread owns it and makes
// every call; it reports on that thread through the callbacks it was made with: bytes to
// read, and the device lost for good (the link then reads what is left and closes it).

#include "link/ComPortTypes.h"
#include "link/Port.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace ds_link {

struct TDeviceEvents {
    std::function<void()> readyRead;
    std::function<void()> lost;
};

class TByteDevice {
public:
    virtual ~TByteDevice() = default;

    // Opens `name` exclusively with the line settings, DTR as the settings say and RTS off
    // (best effort), or stays closed.
    virtual bool Open(const QString& name, const TCommPortSettings& settings) = 0;
    // Why the last Open() failed.
    virtual TOpenFailure OpenFailure() const { return TOpenFailure::Other; }
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Speed, framing and flow control, at once.
    virtual void ApplyLine(const TCommPortSettings& settings) = 0;
    // Drops what waits to be read or written, here and as far as the device reaches.
    virtual void Discard() = 0;
    virtual QByteArray ReadAll() = 0;
    // What ReadAll takes, and what the system has received for the device that no read
    // notification has taken in yet; without waiting. A device may hand bytes to its read
    // notification meanwhile, on this thread.
    virtual QByteArray ReadReceived() { return ReadAll(); }
    // All of `bytes` in one write; true when all of them went to the system.
    virtual bool Write(const QByteArray& bytes) = 0;
    // Bytes have arrived that ReadAll has not taken yet.
    virtual bool HoldsInput() const = 0;
    // How much later than the line itself the rest of a reply may come (a network server
    // sends a reply in segments, each of which may be held up on the way).
    virtual std::chrono::milliseconds Transit() const { return {}; }
    // Stops or restarts the read notifications; while they are stopped, ReadAll still takes
    // what has arrived. Returns whether they are stopped (a device that cannot stop them
    // keeps notifying).
    virtual bool PauseReading(bool paused)
    {
        (void)paused;
        return false;
    }
    // Any thread: writes all of `bytes` on the calling thread, when the open device allows
    // it (a local port on Unix), sparing the hop to the I/O thread; none when the write
    // must go through Write() on the I/O thread.
    virtual std::optional<bool> WriteHere(const QByteArray& bytes)
    {
        (void)bytes;
        return std::nullopt;
    }
};

}  // namespace ds_link
