#include "sim/Simulator.h"

#include "sim/Pty.h"
#include "sim/Sensor.h"
#include "sim/Transmitter.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <poll.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <pthread.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

namespace sim {

namespace {
constexpr std::size_t kMaxRequestLength = 64;  // longer "#..." texts are garbage
constexpr char kRequestStart = '#';
constexpr char kCr = '\r';
}  // namespace

struct Simulator::Impl {
    // Everything below is guarded by mutex. The fds are opened and closed under
    // it; outside it only the I/O thread uses them (ppoll, read).
    mutable std::mutex mutex;
    mutable std::condition_variable changed;  // log grew, frames sent, replies written, port gone

    LineOptions options;
    const Clock::time_point epoch = Clock::now();
    std::vector<detail::Sensor> sensors;
    detail::Transmitter transmitter;
    detail::Pty pty;
    detail::PortWatch watch;
    int wakeFd = -1;
    std::thread thread;
    bool started = false;
    bool stopRequested = false;
    bool vanishRequested = false;
    bool vanished = false;
    std::string lastError;
    std::string path;

    std::vector<LogEntry> log;
    std::function<void(const LogEntry&)> listener;

    // Request being received.
    std::string partial;
    int partialBaud = 0;

    detail::Sensor& At(std::size_t sensor) { return sensors.at(sensor); }
    const detail::Sensor& At(std::size_t sensor) const { return sensors.at(sensor); }

    void Wake() const
    {
        if (wakeFd >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] auto n = ::write(wakeFd, &one, sizeof one);
        }
    }

    void Run();
    void Service(Clock::time_point now);
    void AdvanceStreams(Clock::time_point now);
    std::optional<Clock::time_point> NextWake() const;
    void Send(const detail::Transmission& transmission, std::string_view bytes);
    void Finish(const std::vector<detail::Transmission>& done);
    void ReadRequests(std::vector<LogEntry>& received);
    void Feed(std::string_view bytes, int lineBaud, Clock::time_point now, std::vector<LogEntry>& received);
    void HandleRequest(const std::string& request, int lineBaud, Clock::time_point now);
    void EnqueueReply(std::size_t sensor, detail::Outcome& outcome, Clock::time_point now);
    void RefreshPort();
    void DoVanish();
};

void Simulator::Impl::Run()
{
#ifdef __linux__
    // Paced bytes are due to the microsecond: the default 50 us of timer slack would let
    // every wake-up slip.
    ::prctl(PR_SET_TIMERSLACK, 1UL);
#endif
    std::vector<LogEntry> received;
    for (;;) {
        std::optional<Clock::time_point> wake;
        bool portOpen = false;
        {
            std::lock_guard lock(mutex);
            if (stopRequested)
                return;
            if (vanishRequested && !vanished)
                DoVanish();
            portOpen = !vanished;
            if (portOpen) {
                Service(Clock::now());
                wake = NextWake();
            }
        }

        std::array<pollfd, 3> fds{{{wakeFd, POLLIN, 0}, {-1, POLLIN, 0}, {-1, POLLIN, 0}}};
        if (portOpen) {
            fds[1].fd = pty.Master();
            fds[2].fd = watch.Fd();
        }
        timespec timeout{};
        timespec* timeoutPtr = nullptr;
        if (wake) {
            const auto left = std::max(Clock::duration::zero(), *wake - Clock::now());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            timeout.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
            timeout.tv_nsec = static_cast<long>(ns % 1'000'000'000);
            timeoutPtr = &timeout;
        }
        if (ppoll(fds.data(), fds.size(), timeoutPtr, nullptr) < 0)
            continue;

        if (fds[0].revents & POLLIN) {
            std::uint64_t count;
            [[maybe_unused]] auto n = ::read(wakeFd, &count, sizeof count);
        }
        if (fds[2].revents & POLLIN) {
            std::lock_guard lock(mutex);
            RefreshPort();
        }
        if (fds[1].revents & POLLIN) {
            ReadRequests(received);
            std::function<void(const LogEntry&)> notify;
            {
                std::lock_guard lock(mutex);
                notify = listener;
            }
            if (notify) {
                for (const LogEntry& entry : received)
                    notify(entry);
            }
            received.clear();
        }
    }
}

void Simulator::Impl::Service(Clock::time_point now)
{
    AdvanceStreams(now);
    Finish(transmitter.Pump(now, [this](const detail::Transmission& t, std::string_view bytes) { Send(t, bytes); }));
    AdvanceStreams(now);
}

void Simulator::Impl::AdvanceStreams(Clock::time_point now)
{
    const std::optional<Clock::duration> lineDefault = options.streamPeriod;
    for (std::size_t i = 0; i < sensors.size(); ++i) {
        detail::Sensor& sensor = sensors[i];
        if (!sensor.streaming || sensor.faults.silent || now < sensor.nextFrameAt || transmitter.HasFrameOf(i))
            continue;
        detail::Transmission frame;
        frame.bytes = sensor.MakeFrame(now);
        frame.baud = sensor.Baud();
        frame.sensor = i;
        frame.frame = true;
        frame.notBefore = sensor.nextFrameAt;
        if (sensor.answeringStart)
            frame.idleBefore = options.turnaround;
        sensor.answeringStart = false;
        transmitter.Enqueue(std::move(frame));
        const Clock::duration frameTime = 7 * detail::Transmitter::ByteTime(sensor.Baud());
        if (sensor.Replaying())
            sensor.nextFrameAt = std::max(sensor.ReplayDue(), sensor.nextFrameAt + frameTime);
        else
            sensor.nextFrameAt += std::max(sensor.StreamPeriod(lineDefault), frameTime);
        sensor.nextFrameAt = std::max(sensor.nextFrameAt, now);  // no burst after a stall
    }
}

std::optional<Clock::time_point> Simulator::Impl::NextWake() const
{
    std::optional<Clock::time_point> wake = transmitter.NextWake();
    for (std::size_t i = 0; i < sensors.size(); ++i) {
        const detail::Sensor& sensor = sensors[i];
        if (!sensor.streaming || sensor.faults.silent || transmitter.HasFrameOf(i))
            continue;
        if (!wake || sensor.nextFrameAt < *wake)
            wake = sensor.nextFrameAt;
    }
    return wake;
}

// Bytes reach the tool only while somebody has the port open and the line
// runs at the speed they are sent at; otherwise they are lost, as on a wire.
void Simulator::Impl::Send(const detail::Transmission& transmission, std::string_view bytes)
{
    if (!watch.OthersHaveItOpen())
        RefreshPort();  // an open may be pending in the watch
    if (!watch.OthersHaveItOpen() || pty.LineBaud() != transmission.baud)
        return;
    while (!bytes.empty()) {
        const ssize_t n = ::write(pty.Master(), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;  // buffer full (nobody reads): overrun
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void Simulator::Impl::Finish(const std::vector<detail::Transmission>& done)
{
    if (done.empty())
        return;
    for (const detail::Transmission& t : done) {
        detail::Sensor& sensor = sensors[t.sensor];
        if (t.frame)
            ++sensor.framesSent;
        if (t.baudAfter)
            sensor.SetBaud(*t.baudAfter);
    }
    changed.notify_all();
}

void Simulator::Impl::RefreshPort()
{
    if (watch.Update())
        pty.DropUnread();  // what the last user left unread is gone with it
    changed.notify_all();
}

void Simulator::Impl::ReadRequests(std::vector<LogEntry>& received)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pty.Master(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        std::lock_guard lock(mutex);
        if (vanished)
            return;
        if (options.echo) [[maybe_unused]]
            auto echoed = ::write(pty.Master(), buffer, static_cast<std::size_t>(n));
        Feed(std::string_view(buffer, static_cast<std::size_t>(n)), pty.LineBaud(), Clock::now(), received);
    }
}

void Simulator::Impl::Feed(std::string_view bytes, int lineBaud, Clock::time_point now, std::vector<LogEntry>& received)
{
    for (char c : bytes) {
        if (c == kRequestStart) {
            partial.assign(1, c);
            partialBaud = lineBaud;
        } else if (!partial.empty()) {
            partial += c;
            if (c == kCr) {
                log.push_back({now, partialBaud, partial});
                received.push_back(log.back());
                HandleRequest(partial, partialBaud, now);
                partial.clear();
                changed.notify_all();
            } else if (partial.size() >= kMaxRequestLength) {
                partial.clear();
            }
        }
    }
}

void Simulator::Impl::HandleRequest(const std::string& request, int lineBaud, Clock::time_point now)
{
    if (request.size() < 5)
        return;  // "#", two address characters, at least one command character, CR
    const std::string address = request.substr(1, 2);
    const std::string_view command = std::string_view(request).substr(3, request.size() - 4);
    std::optional<std::size_t> firstAnswering;
    detail::Outcome overlapped;
    for (std::size_t i = 0; i < sensors.size(); ++i) {
        detail::Sensor& sensor = sensors[i];
        if (sensor.faults.silent || sensor.AddressText() != address || sensor.Baud() != lineBaud)
            continue;
        detail::Outcome outcome = sensor.Handle(command, now);
        if (outcome.streamStarted) {
            sensor.nextFrameAt = now + options.turnaround + sensor.faults.replyDelay;
            sensor.RestartReplay(sensor.nextFrameAt);
            sensor.answeringStart = true;
        }
        if (options.overlapBytes == 0) {
            EnqueueReply(i, outcome, now);
            continue;
        }
        if (outcome.reply.empty())
            continue;
        if (!firstAnswering) {
            firstAnswering = i;
            overlapped = outcome;
        } else {
            overlapped.reply = overlapped.reply.substr(0, options.overlapBytes) + outcome.reply;
        }
    }
    if (firstAnswering)
        EnqueueReply(*firstAnswering, overlapped, now);
}

void Simulator::Impl::EnqueueReply(std::size_t index, detail::Outcome& outcome, Clock::time_point now)
{
    if (outcome.reply.empty())
        return;
    const detail::Sensor& sensor = sensors[index];
    const Faults& faults = sensor.faults;
    const std::string bytes = faults.noiseBefore + outcome.reply + faults.noiseAfter;
    const std::size_t piece = faults.pieceBytes > 0 ? faults.pieceBytes : bytes.size();
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        const bool first = at == 0;
        const bool last = at + piece >= bytes.size();
        detail::Transmission t;
        t.bytes = bytes.substr(at, piece);
        t.baud = sensor.Baud();
        t.sensor = index;
        t.notBefore = first ? now + options.turnaround + faults.replyDelay : now;
        t.idleBefore = first ? Clock::duration(options.turnaround) : Clock::duration(faults.piecePause);
        if (last)
            t.baudAfter = outcome.baudAfter;
        transmitter.Enqueue(std::move(t));
    }
}

void Simulator::Impl::DoVanish()
{
    transmitter.Clear();
    watch.Stop();
    pty.Close();
    partial.clear();
    vanished = true;
    changed.notify_all();
}

Simulator::Simulator(LineOptions options) : impl_(std::make_unique<Impl>())
{
    impl_->options = options;
    impl_->transmitter.SetPacing(options.pacing);
}

Simulator::~Simulator() { Stop(); }

std::size_t Simulator::AddSensor(const SensorConfig& config)
{
    detail::Sensor sensor(config, impl_->epoch);
    std::lock_guard lock(impl_->mutex);
    impl_->sensors.push_back(std::move(sensor));
    return impl_->sensors.size() - 1;
}

std::size_t Simulator::SensorCount() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->sensors.size();
}

bool Simulator::Start()
{
    std::lock_guard lock(impl_->mutex);
    if (impl_->started) {
        impl_->lastError = "already started";
        return false;
    }
    if (!impl_->pty.Open(impl_->lastError))
        return false;
    impl_->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (impl_->wakeFd < 0) {
        impl_->lastError = std::string("eventfd: ") + std::strerror(errno);
        impl_->pty.Close();
        return false;
    }
    impl_->watch.Start(impl_->pty.Path());
    impl_->path = impl_->pty.Path();
    impl_->started = true;
    impl_->thread = std::thread([impl = impl_.get()] { impl->Run(); });
    return true;
}

std::string Simulator::LastError() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->lastError;
}

std::string Simulator::SlavePath() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->path;
}

void Simulator::Stop()
{
    {
        std::lock_guard lock(impl_->mutex);
        if (!impl_->thread.joinable())
            return;
        impl_->stopRequested = true;
    }
    impl_->Wake();
    impl_->thread.join();
    std::lock_guard lock(impl_->mutex);
    impl_->watch.Stop();
    impl_->pty.Close();
    ::close(impl_->wakeFd);
    impl_->wakeFd = -1;
}

void Simulator::Vanish()
{
    std::unique_lock lock(impl_->mutex);
    if (!impl_->thread.joinable()) {
        impl_->DoVanish();
        return;
    }
    impl_->vanishRequested = true;
    impl_->Wake();
    impl_->changed.wait(lock, [&] { return impl_->vanished; });
}

bool Simulator::Vanished() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->vanished;
}

void Simulator::SetPacing(bool on)
{
    std::lock_guard lock(impl_->mutex);
    impl_->options.pacing = on;
    impl_->transmitter.SetPacing(on);
    impl_->Wake();
}

void Simulator::SetTurnaround(std::chrono::microseconds turnaround)
{
    std::lock_guard lock(impl_->mutex);
    impl_->options.turnaround = turnaround;
}

void Simulator::SetEcho(bool on)
{
    std::lock_guard lock(impl_->mutex);
    impl_->options.echo = on;
}

void Simulator::SetStreamPeriod(std::optional<std::chrono::microseconds> period)
{
    std::lock_guard lock(impl_->mutex);
    impl_->options.streamPeriod = period;
    impl_->Wake();
}

int Simulator::LineBaud() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->pty.LineBaud();
}

double Simulator::IoThreadCpuSeconds() const
{
    std::lock_guard lock(impl_->mutex);
    clockid_t clock{};
    timespec time{};
    if (!impl_->thread.joinable() || pthread_getcpuclockid(impl_->thread.native_handle(), &clock) != 0 ||
        clock_gettime(clock, &time) != 0)
        return 0;
    return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
}

int Simulator::Address(std::size_t sensor) const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->At(sensor).Address();
}

void Simulator::SetAddress(std::size_t sensor, int address)
{
    if (address < 0 || address > 0xFF)
        throw std::invalid_argument("address out of 00..FF");
    std::lock_guard lock(impl_->mutex);
    impl_->At(sensor).SetAddress(address);
}

int Simulator::Baud(std::size_t sensor) const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->At(sensor).Baud();
}

void Simulator::SetBaud(std::size_t sensor, int baud)
{
    std::lock_guard lock(impl_->mutex);
    impl_->At(sensor).SetBaud(baud);
}

int Simulator::Register(std::size_t sensor, int reg) const
{
    std::lock_guard lock(impl_->mutex);
    const auto& s = impl_->At(sensor);
    return detail::IsRegister(reg) ? s.Regs()[reg] : -1;
}

bool Simulator::SetRegister(std::size_t sensor, int reg, int value)
{
    std::lock_guard lock(impl_->mutex);
    const bool ok = impl_->At(sensor).SetRegister(reg, value);
    impl_->Wake();  // the stream period may have changed
    return ok;
}

int Simulator::FlashRegister(std::size_t sensor, int reg) const
{
    std::lock_guard lock(impl_->mutex);
    const auto& s = impl_->At(sensor);
    return detail::IsRegister(reg) ? s.Flash()[reg] : -1;
}

bool Simulator::Powered(std::size_t sensor) const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->At(sensor).powered;
}

void Simulator::SetPowered(std::size_t sensor, bool on)
{
    std::lock_guard lock(impl_->mutex);
    impl_->At(sensor).powered = on;
}

bool Simulator::Streaming(std::size_t sensor) const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->At(sensor).streaming;
}

void Simulator::SetStreaming(std::size_t sensor, bool on)
{
    std::lock_guard lock(impl_->mutex);
    auto& s = impl_->At(sensor);
    if (on && !s.streaming) {
        s.nextFrameAt = Clock::now();
        s.RestartReplay(s.nextFrameAt);
    }
    s.streaming = on;
    impl_->Wake();
}

void Simulator::SetSensorStreamPeriod(std::size_t sensor, std::optional<std::chrono::microseconds> period)
{
    std::lock_guard lock(impl_->mutex);
    auto& s = impl_->At(sensor);
    s.streamPeriod.reset();
    if (period)
        s.streamPeriod = *period;
    impl_->Wake();
}

int Simulator::LastRaw(std::size_t sensor) const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->At(sensor).Measure(Clock::now());
}

int Simulator::LatchedRaw(std::size_t sensor) const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->At(sensor).latchedRaw;
}

void Simulator::SetFixedRaw(std::size_t sensor, std::optional<int> raw)
{
    if (raw && (*raw < 0 || *raw > 0xFFFF))
        throw std::invalid_argument("fixed raw value out of 0..65535");
    std::lock_guard lock(impl_->mutex);
    impl_->At(sensor).fixedRaw = raw;
}

void Simulator::SetMotion(std::size_t sensor, const Motion& motion)
{
    std::lock_guard lock(impl_->mutex);
    impl_->At(sensor).motion = motion;
}

std::uint64_t Simulator::FramesSent(std::size_t sensor) const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->At(sensor).framesSent;
}

Faults Simulator::GetFaults(std::size_t sensor) const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->At(sensor).faults;
}

void Simulator::SetFaults(std::size_t sensor, const Faults& faults)
{
    std::lock_guard lock(impl_->mutex);
    impl_->At(sensor).faults = faults;
    impl_->Wake();
}

void Simulator::PowerCycle(std::size_t sensor)
{
    std::lock_guard lock(impl_->mutex);
    impl_->At(sensor).PowerCycle();
    impl_->Wake();
}

std::vector<LogEntry> Simulator::Log() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->log;
}

void Simulator::ClearLog()
{
    std::lock_guard lock(impl_->mutex);
    impl_->log.clear();
}

void Simulator::SetLogListener(std::function<void(const LogEntry&)> listener)
{
    std::lock_guard lock(impl_->mutex);
    impl_->listener = std::move(listener);
}

bool Simulator::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->log.size() >= count; });
}

bool Simulator::WaitForFrames(std::size_t sensor, std::uint64_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->At(sensor).framesSent >= count; });
}

bool Simulator::WaitForPortClosed(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->vanished || !impl_->watch.OthersHaveItOpen(); });
}

bool Simulator::WaitForIdle(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->vanished || !impl_->transmitter.HasReplies(); });
}

}  // namespace sim
