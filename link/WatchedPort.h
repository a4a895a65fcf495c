#pragma once
// The line with its traffic watched: every chunk sent and every delivery received goes to
// the sinks (the traffic log, the line's health, a trace file) with its times and the
// speed, and the adapter's echo of a request is taken out before the receiver sees it
// (link/EchoFilter.h). It wraps another line and stands in its place; each member may
// be called where the wrapped line's may.

#include "link/EchoFilter.h"
#include "link/Port.h"
#include "link/Traffic.h"

#include <chrono>
#include <mutex>
#include <vector>

namespace ds_link {

class TWatchedPort final : public TPort {
public:
    // `line` outlives this object.
    explicit TWatchedPort(TPort& line);
    ~TWatchedPort() override;
    TWatchedPort(const TWatchedPort&) = delete;
    TWatchedPort& operator=(const TWatchedPort&) = delete;

    // Before the line is used; each sink outlives this object.
    void AddSink(TTrafficSink& sink);
    // Any thread.
    void SetEchoMode(TEchoMode mode);
    TEchoMode EchoMode() const;

    bool Open() override;
    TOpenFailure OpenFailure() const override { return line_.OpenFailure(); }
    void Close() override;
    void SetSpeed(std::int32_t baud) override;
    std::int32_t Speed() const override;
    void ChoosePort(const QString& name) override;
    bool Send(const QByteArray& text) override;
    bool SendProbe(const QByteArray& text) override;
    void SetReceiver(TReceiver receiver) override;
    void DeliverOnLinkThread(bool on) override { line_.DeliverOnLinkThread(on); }
    void SetLineListener(TLineListener listener) override;
    std::chrono::milliseconds ExtraLatency() const override { return line_.ExtraLatency(); }
    bool CanChangeSpeed() const override { return line_.CanChangeSpeed(); }
    void TakeReceived() override { line_.TakeReceived(); }

private:
    using TClock = std::chrono::steady_clock;

    void Received(const QByteArray& delivery);
    void LineEvent(TLineEvent event, const QString& device);
    void StartClock(TClock::time_point now);  // under mutex_
    void Opened(TClock::time_point now);      // under mutex_
    bool Send(const QByteArray& text, bool probe);
    void Record(TTrafficDirection direction, const QByteArray& bytes, TClock::time_point now, bool suppressed = false,
                bool probe = false);  // under mutex_

    TPort& line_;
    std::vector<TTrafficSink*> sinks_;
    TReceiver receiver_;      // owner's thread
    TLineListener listener_;  // owner's thread

    mutable std::mutex mutex_;  // guards everything below
    TEchoFilter echo_;
    std::uint64_t sequence_ = 0;
    std::uint32_t openings_ = 0;
    TClock::time_point openedAt_;  // the run's first opening
    std::int64_t openedWallUs_ = 0;
    std::int32_t baud_ = 0;
    bool open_ = false;
};

}  // namespace ds_link
