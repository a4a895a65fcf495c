#pragma once
// The line as the protocol and the operations see it: bytes out, deliveries in. The
// serial link implements it (link/DriverPort.h); tests put a fake line in its place.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>

namespace ds_link {

// Why the port could not be opened.
enum class TOpenFailure {
    None,
    Missing,           // no such device
    Denied,            // not the user's to open (on Linux: the dialout group)
    InUse,             // held by another program
    Refused,           // the network server refused the connection
    HostNotFound,      // the network server's host is not known
    Unreachable,       // no route to the host, or no answer to the connection in time
    NoNetworkSupport,  // the module for network ports is not installed
    Other,
};

class TPort {
public:
    // One delivery of received bytes, on the thread that owns the line (the window's).
    using TReceiver = std::function<void(const QByteArray& delivery)>;
    // What happened to the open port without being asked: it vanished (a USB adapter
    // pulled out, a network server gone) or was opened again. On the owner's thread;
    // `device` is the device path or network address.
    enum class TLineEvent { Lost, Reopened };
    using TLineListener = std::function<void(TLineEvent event, const QString& device)>;

    virtual ~TPort() = default;

    // Every member but SetReceiver and SetLineListener may be called from any thread.

    // Opens the chosen port unless it is open already (then nothing is discarded).
    // True when the line is open; a failure reports nothing.
    virtual bool Open() = 0;
    // Why the last Open() left the line closed; None after one that opened it.
    virtual TOpenFailure OpenFailure() const { return TOpenFailure::None; }
    virtual void Close() = 0;
    // One of the sensor's rates (link/BaudRates.h); any other rate leaves the speed as it is.
    // A change while open applies at once and discards both buffers.
    virtual void SetSpeed(std::int32_t baud) = 0;
    virtual std::int32_t Speed() const = 0;
    // The port for the next opening, by its name in the port list: "COM1" to "COM32" or a
    // network port's address ("tcp://HOST:PORT", "rfc2217://HOST:PORT") choose, any other
    // name leaves the choice as it is. A port other than the open one closes the line.
    virtual void ChoosePort(const QString& name) = 0;
    // Writes all of `text` in one write; true when every byte went out.
    virtual bool Send(const QByteArray& text) = 0;
    // Called on the owner's thread.
    virtual void SetReceiver(TReceiver receiver) = 0;
    // Hands deliveries to the receiver on the link's own thread, at once, instead of on the
    // owner's: for a receiver that any thread may call. Set before the receiver.
    virtual void DeliverOnLinkThread(bool on) { (void)on; }
    // Set on the owner's thread; a line that cannot vanish never calls it.
    virtual void SetLineListener(TLineListener listener) { (void)listener; }
    // How much longer than on a local port an answer may take: a network server's round
    // trip. A search waits that much longer for the answers to its last requests.
    virtual std::chrono::milliseconds ExtraLatency() const { return {}; }
    // Whether SetSpeed reaches the line of the port chosen: a raw TCP server's line keeps
    // the speed the server set, whatever is asked here.
    virtual bool CanChangeSpeed() const { return true; }
    // Writes a request that may well go unanswered (an address scan's), as Send does; a
    // line that watches its traffic tells it from the requests that await their answer.
    virtual bool SendProbe(const QByteArray& text) { return Send(text); }
    // Reads what the device has received by now, also what the system holds that no read
    // has taken yet, without waiting, and hands it over: when it returns, those deliveries
    // have reached the receiver or are queued for the owner's thread ahead of anything
    // queued there after the call. Not on the owner's thread.
    virtual void TakeReceived() {}
};

}  // namespace ds_link
