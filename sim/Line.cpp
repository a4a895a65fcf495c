/*
 * Plays a serial line and its sensors on a pseudo-terminal, driven by one worker thread that
 * sleeps in ppoll until a descriptor or the next due time wakes it. What the tool writes goes
 * through ReadRequests and Feed, which dates each request by its last character, into `arriving`.
 * When that time has come, Service lets the matching sensors handle it, and replies and stream
 * frames leave through the transmitter and Send. `mutex` guards the state shared with callers, and
 * `changed` tells waiters of news. Stop joins the thread before it closes the descriptors.
 */
#include "sim/Line.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <poll.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

namespace sim::detail {

namespace {
constexpr std::size_t kMaxRequestLength = 64;  // longer "#..." texts are garbage
constexpr char kRequestStart = '#';
constexpr char kCr = '\r';
}  // namespace

Line::Line(const LineOptions& lineOptions) : options(lineOptions) { transmitter.SetPacing(options.pacing); }

// An eventfd takes writes of eight bytes and adds them up, so several calls before the thread
// looks cost one round. Before Start and after Stop wakeFd is -1 and nothing happens.
void Line::Wake() const
{
    if (wakeFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wakeFd, &one, sizeof one);
    }
}

// The steps build on one another: the watch needs the path of an open port, and the thread needs
// both and wakeFd. Run waits for the mutex until this returns. Stop leaves `started` set, so a
// Start after it is refused.
bool Line::Start()
{
    std::lock_guard lock(mutex);
    if (started) {
        lastError = "already started";
        return false;
    }
    if (!pty.Open(lastError))
        return false;
    wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) {
        lastError = std::string("eventfd: ") + std::strerror(errno);
        pty.Close();
        return false;
    }
    watch.Start(pty.Path());
    path = pty.Path();
    started = true;
    thread = std::thread([this] { Run(); });
    return true;
}

void Line::Stop()
{
    {
        std::lock_guard lock(mutex);
        if (!thread.joinable())
            return;
        stopRequested = true;
    }
    Wake();
    // Joined with the mutex released, since Run needs it to see stopRequested.
    thread.join();
    std::lock_guard lock(mutex);
    // After a vanish the watch and the port are closed here a second time, which both must bear.
    watch.Stop();
    pty.Close();
    ::close(wakeFd);
    wakeFd = -1;
}

// Returns once the port is closed. A running thread does the closing itself, between two polls,
// and the wait gives up the mutex so that it can.
void Line::Vanish()
{
    std::unique_lock lock(mutex);
    if (!thread.joinable()) {
        DoVanish();
        return;
    }
    vanishRequested = true;
    Wake();
    changed.wait(lock, [&] { return vanished; });
}

// Each round does what is due under the mutex, then reports and sleeps without it. The wake-up
// time is worked out after Service, which changes what comes next.
void Line::Run()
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
                Service(Clock::now(), received);
                wake = NextWake();
            }
        }
        Notify(received);

        // ppoll skips negative descriptors: once the port has vanished only wakeFd counts, and
        // Stop still gets through.
        std::array<pollfd, 3> fds{{{wakeFd, POLLIN, 0}, {-1, POLLIN, 0}, {-1, POLLIN, 0}}};
        if (portOpen) {
            fds[1].fd = pty.Master();
            fds[2].fd = watch.Fd();
        }
        timespec timeout{};
        timespec* timeoutPtr = nullptr;
        if (wake) {
            // A time already past gives zero, as ppoll rejects a negative timeout. 1.5 s becomes
            // tv_sec 1 and tv_nsec 500000000. Without a wake-up time the pointer stays null and
            // ppoll sleeps until a descriptor is ready.
            const auto left = std::max(Clock::duration::zero(), *wake - Clock::now());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            timeout.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
            timeout.tv_nsec = static_cast<long>(ns % 1'000'000'000);
            timeoutPtr = &timeout;
        }
        // After a failure, such as an interrupting signal, revents say nothing usable; the next
        // round works out the time left anew.
        if (ppoll(fds.data(), fds.size(), timeoutPtr, nullptr) < 0)
            continue;

        // Reading resets the counter; otherwise wakeFd would stay readable and every ppoll would
        // return at once.
        if (fds[0].revents & POLLIN) {
            std::uint64_t count;
            [[maybe_unused]] auto n = ::read(wakeFd, &count, sizeof count);
        }
        if (fds[2].revents & POLLIN) {
            std::lock_guard lock(mutex);
            RefreshPort();
        }
        if (fds[1].revents & POLLIN)
            ReadRequests();
    }
}

// Outside the lock: the listener may ask the simulator.
void Line::Notify(std::vector<LogEntry>& received)
{
    // The listener runs on the worker thread, so it must not call Stop or Vanish, which wait for
    // that thread.
    if (received.empty())
        return;
    std::function<void(const LogEntry&)> notify;
    {
        std::lock_guard lock(mutex);
        notify = listener;
    }
    if (notify)
        for (const LogEntry& entry : received)
            notify(entry);
    // Emptied without a listener too, so that one set later is not given old requests.
    received.clear();
}

Clock::duration Line::TurnaroundOf(const Sensor& sensor) const
{
    return sensor.turnaround.value_or(Clock::duration(options.turnaround));
}

void Line::Service(Clock::time_point now, std::vector<LogEntry>& received)
{
    // What is still on its way when the line changes speed goes out at the new speed, as
    // from a UART's buffer: garbage to every sensor.
    if (!arriving.empty() && arriving.back().time > now && pty.LineBaud() != arriving.back().lineBaud) {
        std::erase_if(arriving, [&](const LogEntry& entry) { return entry.time > now; });
        // The dropped characters no longer take up the line: the next one is timed from now.
        receivedUntil = now;
    }
    while (!arriving.empty() && arriving.front().time <= now) {
        LogEntry entry = std::move(arriving.front());
        arriving.pop_front();
        log.push_back(entry);
        // Passes the time of arrival, not `now`, so a late wake-up does not lengthen the
        // turnaround.
        HandleRequest(entry.bytes, entry.lineBaud, entry.time);
        received.push_back(std::move(entry));
        changed.notify_all();
    }
    AdvanceStreams(now);
    Finish(transmitter.Pump(now, [this](const Transmission& t, std::string_view bytes) { Send(t, bytes); }));
    // Pump may have finished a frame, and its sensor can then queue the next one in the same
    // round.
    AdvanceStreams(now);
}

// Queues at most one frame per sensor: HasFrameOf holds the next back until the last has left the
// transmitter.
void Line::AdvanceStreams(Clock::time_point now)
{
    const std::optional<Clock::duration> lineDefault = options.streamPeriod;
    for (std::size_t i = 0; i < sensors.size(); ++i) {
        Sensor& sensor = sensors[i];
        if (!sensor.streaming || sensor.faults.silent || now < sensor.nextFrameAt || transmitter.HasFrameOf(i))
            continue;
        Transmission frame;
        frame.bytes = sensor.MakeFrame(now);
        frame.baud = sensor.Baud();
        frame.sensor = i;
        frame.frame = true;
        frame.notBefore = sensor.nextFrameAt;
        // The first frame is the answer to the start request and waits for a quiet line as a reply
        // does.
        if (sensor.answeringStart)
            frame.idleBefore = TurnaroundOf(sensor);
        sensor.answeringStart = false;
        transmitter.Enqueue(std::move(frame));
        // Seven characters: about 0.6 ms at 115200 baud, 7.3 ms at 9600. No period gets shorter
        // than this, so 0 means frames back to back.
        const Clock::duration frameTime = 7 * Transmitter::ByteTime(sensor.Baud());
        if (sensor.Replaying())
            sensor.nextFrameAt = std::max(sensor.ReplayDue(), sensor.nextFrameAt + frameTime);
        else
            sensor.nextFrameAt += std::max(sensor.StreamPeriod(lineDefault), frameTime);
        sensor.nextFrameAt = std::max(sensor.nextFrameAt, now);  // no burst after a stall
    }
}

// The conditions for skipping a sensor must match those in AdvanceStreams. A silent sensor's
// nextFrameAt stays in the past, and counting it would make ppoll return at once, over and over.
std::optional<Clock::time_point> Line::NextWake() const
{
    std::optional<Clock::time_point> wake = transmitter.NextWake();
    if (!arriving.empty() && (!wake || arriving.front().time < *wake))
        wake = arriving.front().time;
    for (std::size_t i = 0; i < sensors.size(); ++i) {
        const Sensor& sensor = sensors[i];
        if (!sensor.streaming || sensor.faults.silent || transmitter.HasFrameOf(i))
            continue;
        if (!wake || sensor.nextFrameAt < *wake)
            wake = sensor.nextFrameAt;
    }
    return wake;
}

// Bytes reach the tool only while somebody has the port open and the line
// runs at the speed they are sent at; otherwise they are lost, as on a wire.
void Line::Send(const Transmission& transmission, std::string_view bytes)
{
    if (!watch.OthersHaveItOpen())
        RefreshPort();  // an open may be pending in the watch
    // The transmitter is not told of the loss, so Finish counts such a frame as sent.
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

void Line::Finish(const std::vector<Transmission>& done)
{
    if (done.empty())
        return;
    for (const Transmission& t : done) {
        // Transmissions name their sensor by index, so sensors must not be removed or reordered
        // while any are queued.
        Sensor& sensor = sensors[t.sensor];
        if (t.frame)
            ++sensor.framesSent;
        // The speed changes only after the reply has gone out, so the tool gets the answer at the
        // old speed.
        if (t.baudAfter)
            sensor.SetBaud(*t.baudAfter);
    }
    changed.notify_all();
}

void Line::RefreshPort()
{
    if (watch.Update())
        pty.DropUnread();  // what the last user left unread is gone with it
    changed.notify_all();
}

// Reads until the port gives nothing more, so the master must not block. A request may be split
// between reads; Feed keeps its beginning in `partial`.
void Line::ReadRequests()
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
        Feed(std::string_view(buffer, static_cast<std::size_t>(n)), pty.LineBaud(), Clock::now());
    }
}

// Each byte arrives one character time after the one before it, or after it was read when
// the line was quiet: what the tool wrote at once takes its time on the wire.
void Line::Feed(std::string_view bytes, int lineBaud, Clock::time_point now)
{
    const bool paced = options.pacing && lineBaud > 0;
    for (char c : bytes) {
        // At 9600 baud a character takes about 1.04 ms, so "#01R06" and CR, written at once, are
        // heard about 7.3 ms later. Characters outside a request take their time too.
        receivedUntil = paced ? std::max(receivedUntil, now) + Transmitter::ByteTime(lineBaud) : now;
        if (c == kRequestStart) {
            partial.assign(1, c);
            partialBaud = lineBaud;
        } else if (!partial.empty()) {
            partial += c;
            if (c == kCr) {
                arriving.push_back({receivedUntil, partialBaud, partial});
                partial.clear();
            } else if (partial.size() >= kMaxRequestLength) {
                // A request may have 64 characters including its CR. A longer one is forgotten and
                // its rest ignored until the next "#".
                partial.clear();
            }
        }
    }
}

// Every sensor with this address and speed takes the request, so two on one address both answer.
void Line::HandleRequest(const std::string& request, int lineBaud, Clock::time_point now)
{
    if (request.size() < 5)
        return;  // "#", two address characters, at least one command character, CR
    const std::string address = request.substr(1, 2);
    // "#01R06" and CR make 7 characters, so the command is the 3 from position 3: "R06".
    const std::string_view command = std::string_view(request).substr(3, request.size() - 4);
    std::optional<std::size_t> firstAnswering;
    Outcome overlapped;
    for (std::size_t i = 0; i < sensors.size(); ++i) {
        Sensor& sensor = sensors[i];
        if (sensor.faults.silent || sensor.AddressText() != address || sensor.Baud() != lineBaud)
            continue;
        Outcome outcome = sensor.Handle(command, now);
        if (outcome.streamStarted) {
            sensor.nextFrameAt = now + TurnaroundOf(sensor) + sensor.faults.replyDelay;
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
            // With overlapBytes 4 and two replies of 9 characters the line carries 4 of the first
            // and all of the second, 13 in all. They go out as the first sensor's reply, with its
            // turnaround and faults.
            overlapped.reply = overlapped.reply.substr(0, options.overlapBytes) + outcome.reply;
        }
    }
    if (firstAnswering)
        EnqueueReply(*firstAnswering, overlapped, now);
}

void Line::EnqueueReply(std::size_t index, Outcome& outcome, Clock::time_point now)
{
    if (outcome.reply.empty())
        return;
    const Sensor& sensor = sensors[index];
    const Faults& faults = sensor.faults;
    std::string bytes = faults.noiseBefore + outcome.reply + faults.noiseAfter;
    // Noise is garbled along with the reply: "R" (0x52) becomes 0xD2.
    if (faults.garbled)
        for (char& c : bytes)
            if (c != '\r')
                c = static_cast<char>(c | 0x80);
    // A reply of 9 bytes in pieces of 4 goes out as 4, 4 and 1. Without pieceBytes the single
    // piece is both first and last.
    const std::size_t piece = faults.pieceBytes > 0 ? faults.pieceBytes : bytes.size();
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        const bool first = at == 0;
        const bool last = at + piece >= bytes.size();
        Transmission t;
        t.bytes = bytes.substr(at, piece);
        t.baud = sensor.Baud();
        t.sensor = index;
        t.notBefore = first ? now + TurnaroundOf(sensor) + faults.replyDelay : now;
        t.idleBefore = first ? TurnaroundOf(sensor) : Clock::duration(faults.piecePause);
        // On the last piece only, or the sensor would change speed before its reply is complete.
        if (last)
            t.baudAfter = outcome.baudAfter;
        transmitter.Enqueue(std::move(t));
    }
}

// The caller holds the mutex. wakeFd stays open, as Stop still needs it to wake the thread;
// setting `vanished` ends the wait in Vanish.
void Line::DoVanish()
{
    transmitter.Clear();
    arriving.clear();
    watch.Stop();
    pty.Close();
    partial.clear();
    vanished = true;
    changed.notify_all();
}

}  // namespace sim::detail
