/*
 * Passes calls through to the wrapped line and records what crosses it. Send and Received show
 * each chunk to the echo filter and then, through Record, to the sinks; Open, Close, SetSpeed and
 * LineEvent keep the speed, the open state and the filter in step with the line. mutex_ guards
 * that state and is not held while the wrapped line, the receiver or the listener is called, so
 * that these may lead back into this object without a deadlock.
 */
#include "link/WatchedPort.h"

#include <QDateTime>

namespace ds_link {

TWatchedPort::TWatchedPort(TPort& line) : line_(line)
{
    std::lock_guard lock(mutex_);
    StartClock(TClock::now());
}

TWatchedPort::~TWatchedPort()
{
    // Both callbacks hold `this`, so they are taken off before the members go.
    line_.SetReceiver(nullptr);
    line_.SetLineListener(nullptr);
}

void TWatchedPort::AddSink(TTrafficSink& sink)
{
    std::lock_guard lock(mutex_);
    sinks_.push_back(&sink);
}

void TWatchedPort::SetEchoMode(TEchoMode mode)
{
    std::lock_guard lock(mutex_);
    echo_.SetMode(mode);
}

TEchoMode TWatchedPort::EchoMode() const
{
    std::lock_guard lock(mutex_);
    return echo_.Mode();
}

bool TWatchedPort::Open()
{
    const bool open = line_.Open();
    const std::int32_t baud = line_.Speed();
    std::lock_guard lock(mutex_);
    baud_ = baud;
    // Only a change from closed to open counts: a second Open on an open line leaves openings_ as
    // it is.
    if (open && !open_)
        Opened(TClock::now());
    open_ = open;
    return open;
}

void TWatchedPort::Close()
{
    line_.Close();
    std::lock_guard lock(mutex_);
    open_ = false;
    echo_.Clear();
}

void TWatchedPort::SetSpeed(std::int32_t baud)
{
    line_.SetSpeed(baud);
    // Read back, so that entries carry the speed the line reports rather than the one asked for.
    const std::int32_t speed = line_.Speed();
    std::lock_guard lock(mutex_);
    baud_ = speed;
    echo_.Clear();  // the change discarded whatever was on its way
}

std::int32_t TWatchedPort::Speed() const { return line_.Speed(); }

void TWatchedPort::ChoosePort(const QString& name) { line_.ChoosePort(name); }

bool TWatchedPort::Send(const QByteArray& text) { return Send(text, false); }

bool TWatchedPort::SendProbe(const QByteArray& text) { return Send(text, true); }

bool TWatchedPort::Send(const QByteArray& text, bool probe)
{
    {
        std::lock_guard lock(mutex_);
        const TClock::time_point now = TClock::now();
        // Done before the line gets the text: the echo may arrive on another thread before
        // line_.Send returns, and the filter must know the text by then.
        echo_.Sent(text, now.time_since_epoch());
        Record(TTrafficDirection::Sent, text, now, false, probe);
    }
    return line_.Send(text);
}

void TWatchedPort::SetReceiver(TReceiver receiver)
{
    receiver_ = std::move(receiver);
    if (receiver_)
        line_.SetReceiver([this](const QByteArray& delivery) { Received(delivery); });
    else
        line_.SetReceiver(nullptr);
}

void TWatchedPort::SetLineListener(TLineListener listener)
{
    listener_ = std::move(listener);
    // Set even for an empty listener, as LineEvent must still clear the filter and follow open_.
    line_.SetLineListener([this](TLineEvent event, const QString& device) { LineEvent(event, device); });
}

void TWatchedPort::Received(const QByteArray& delivery)
{
    // The wrapped line may lend its bytes for the call only: the log keeps a copy.
    const QByteArray bytes(delivery.constData(), delivery.size());
    QByteArray forward = bytes;
    {
        std::lock_guard lock(mutex_);
        const TClock::time_point now = TClock::now();
        TEchoFilter::TSplit split = echo_.Split(bytes, now.time_since_epoch());
        // If a delivery splits into the echo "#01" and the rest ">5", the sinks get two entries
        // with the same time. The receiver gets ">5" when echoes are suppressed and the whole
        // delivery otherwise; a suppressed echo with no rest does not reach it.
        if (!split.echo.isEmpty()) {
            Record(TTrafficDirection::Echo, split.echo, now, echo_.Suppresses());
            if (echo_.Suppresses())
                forward = split.rest;
        }
        if (!split.rest.isEmpty())
            Record(TTrafficDirection::Received, split.echo.isEmpty() ? bytes : split.rest, now);
    }
    if (!forward.isEmpty() && receiver_)
        receiver_(forward);
}

void TWatchedPort::LineEvent(TLineEvent event, const QString& device)
{
    {
        std::lock_guard lock(mutex_);
        echo_.Clear();
        open_ = event == TLineEvent::Reopened;
        if (open_)
            Opened(TClock::now());
    }
    if (listener_)
        listener_(event, device);
}

void TWatchedPort::StartClock(TClock::time_point now)
{
    openedAt_ = now;
    // The wall clock is read only here; Record adds steady time to it, so setting the system clock
    // during a run does not make the entries' times jump.
    openedWallUs_ = QDateTime::currentMSecsSinceEpoch() * 1000;
}

// The first opening of the run starts the clock, unless something passed before it; a
// reopening (a search's next speed, a port back after it vanished) keeps it, so that the
// times since opening never run back.
void TWatchedPort::Opened(TClock::time_point now)
{
    if (openings_++ == 0 && sequence_ == 0)
        StartClock(now);
}

void TWatchedPort::Record(TTrafficDirection direction, const QByteArray& bytes, TClock::time_point now, bool suppressed,
                          bool probe)
{
    // Without sinks sequence_ does not move, so the first entry recorded is number 1.
    if (sinks_.empty())
        return;
    const std::int64_t sinceUs = std::chrono::duration_cast<std::chrono::microseconds>(now - openedAt_).count();
    const TTrafficEntry entry{++sequence_, sinceUs, openedWallUs_ + sinceUs, baud_, direction, suppressed, bytes,
                              openings_,   probe};
    for (TTrafficSink* sink : sinks_)
        sink->Record(entry);
}

}  // namespace ds_link
