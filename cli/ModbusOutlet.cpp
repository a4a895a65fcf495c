/*
 * Serves the latest sensor states to Modbus TCP clients, with one server thread for each bus line.
 * Start sorts the sensors to their lines' servers, opens every port and only then starts the
 * threads, because the tables of sensors are read without a lock from then on. Reading and Status
 * change a sensor's state under its server's mutex; the server's thread copies the state under the
 * same mutex, turns it into registers and has libmodbus send the reply. Connections, time limits
 * and the splitting of input into requests are handled here, not by libmodbus.
 */
#include "cli/ModbusOutlet.h"

#include "cli/CliError.h"
#include "cli/CliOutput.h"
#include "cli/ModbusLibrary.h"
#include "platform/Sockets.h"
#include "platform/Thread.h"

#include <QUrl>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace cli {

using modbusmap::TSensorState;
using modbusmap::TSteady;
using operations::TBusFigures;
using operations::TBusReading;
using operations::TBusSensorState;

namespace {

constexpr int kDefaultPort = 502;
constexpr int kMostClients = 1000;
// MBAP header: transaction (2), protocol (2), length (2), then the unit and the PDU.
constexpr std::size_t kHeaderLength = 7;
// The header's length field counts the unit identifier and the PDU, so a whole frame is 6 bytes
// plus that length. The largest is a unit byte and a PDU of 253 bytes.
constexpr std::size_t kLongestFrame = 6 + 254;
constexpr std::size_t kReadLength = kHeaderLength + 5;  // function, address, count
// 125 registers are 250 bytes, which with the function code and the byte count still fit into a
// PDU of 253.
constexpr int kMostRegistersRead = 125;
// A stop is seen within this whatever the clients do.
constexpr std::chrono::milliseconds kLongestWait{1000};
// The help's lines, right of its column of options.
constexpr qsizetype kHelpWidth = 60;

// The option's help: paragraphs and the map's lines, each a line of its own.
const char* const kAddressHelp =
    "serve the latest state of every sensor to Modbus TCP clients (PLCs, SCADA) on HOST:PORT, HOST "
    "127.0.0.1 unless given (0.0.0.0: every interface); or as a URL modbus-tcp://[HOST][:PORT], port 502 "
    "unless given. One server a line: the first line on PORT, the next on PORT+1 and so on (PORT 0: each "
    "on a free port); each says its port on standard error. The unit identifier is the sensor's bus "
    "address. Functions 04 (input registers) and 03 (holding registers, read only) read the same map "
    "from register 0; a 32-bit value (u32) takes two registers, the high word first:\n";

QString ExceptionsHelp()
{
    // The limits are taken from the default settings, so the text follows them: 2000 ms and 60000
    // ms are shown as 2 s and 60 s.
    const TModbusSettings defaults;
    return QStringLiteral("Exceptions: 01 for writes and every other function, 02 for registers outside the map, 03 "
                          "for a count outside 1 to %1, 0B for a unit identifier no polled sensor has. A malformed "
                          "request, a request unfinished %2 s after its first byte and a client silent for %3 s are "
                          "dropped.")
        .arg(kMostRegistersRead)
        .arg(defaults.frameLimit.count() / 1000)
        .arg(defaults.idleLimit.count() / 1000);
}

// `text` broken at blanks into lines of at most `width` characters; its own line breaks kept.
QString Wrapped(const QString& text, qsizetype width)
{
    QStringList lines;
    for (QString rest : text.split(u'\n')) {
        while (rest.size() > width) {
            // The search runs backwards from index `width`, so a blank just behind a line of
            // exactly `width` characters still counts as a place to break.
            qsizetype cut = rest.lastIndexOf(u' ', width);
            // A word longer than the width is not split: the line runs on to the next blank, or to
            // the end of the text if there is none.
            if (cut <= 0)
                cut = rest.indexOf(u' ');
            if (cut <= 0)
                break;
            lines << rest.first(cut);
            rest = rest.mid(cut + 1);
        }
        lines << rest;
    }
    return lines.join(u'\n');
}

// "[HOST:]PORT" or a URL as the outlet's URL.
QString UrlOf(const QString& address)
{
    const TModbusSettings settings = ParseModbusAddress(address);
    const QString host = settings.host.contains(u':') ? u'[' + settings.host + u']' : settings.host;
    return QStringLiteral("modbus-tcp://%1:%2").arg(host).arg(settings.port);
}

}  // namespace

// One line's server: its listening socket and clients on a thread of its own.
class TModbusOutlet::TLineServer final : public platform::TThread {
public:
    TLineServer(const TModbusSettings& settings, QString lineName) : settings_(settings), lineName_(std::move(lineName))
    {
        unitSensor_.fill(-1);
    }

    // The thread has to end before anything is freed, since Execute uses the sockets, the mapping
    // and the context. Each of them is tested because Listen may have failed halfway or never have
    // run.
    ~TLineServer() override
    {
        Stop();
        WaitFor();
        for (const TClient& client : clients_)
            platform::CloseSocket(client.socket);
        if (listening_ >= 0)
            platform::CloseSocket(listening_);
        if (mapping_)
            Modbus().mapping_free(mapping_);
        if (context_)
            Modbus().free(context_);
    }

    // Returns the sensor's index in states_, by which the outlet later changes it. If two sensors
    // of a line have the same address, the first keeps the unit identifier; an address outside 0
    // to 255 gets none. Such sensors are still stored, only no client can reach them. Takes no
    // lock, so it must not be called once the thread runs.
    std::size_t Add(const TOutletSensor& sensor)
    {
        TSensorState state;
        state.serialNumber = sensor.serialNumber;
        state.range = sensor.range;
        state.nearLimit = sensor.nearLimit;
        if (sensor.address >= 0 && sensor.address < int(unitSensor_.size()) && unitSensor_[sensor.address] < 0)
            unitSensor_[sensor.address] = int(states_.size());
        units_.push_back(sensor.address);
        states_.push_back(state);
        return states_.size() - 1;
    }

    // What went wrong; empty when it listens.
    QString Listen(int port)
    {
        const TModbus& modbus = Modbus();
        const QByteArray host = settings_.host.toUtf8();
        const QString where = QStringLiteral("%1:%2").arg(settings_.host).arg(port);
        context_ = modbus.new_tcp_pi(host.constData(), QByteArray::number(port).constData());
        if (!context_)
            return QStringLiteral("Modbus TCP: cannot serve on %1: %2")
                .arg(where, QString::fromLocal8Bit(modbus.strerror(errno)));
        listening_ = modbus.tcp_pi_listen(context_, settings_.maxClients);
        // AcceptWaiting accepts until no connection is left, and on a blocking socket the last of
        // these calls would hold up the whole thread.
        if (listening_ < 0 || !platform::MakeNonBlocking(listening_))
            return QStringLiteral("Modbus TCP: cannot serve on %1: %2")
                .arg(where, QString::fromLocal8Bit(modbus.strerror(errno)));
        // No coils or discrete inputs, but holding and input registers in equal number, as
        // functions 03 and 04 read the same map.
        mapping_ = modbus.mapping_new(0, 0, int(modbusmap::kRegisterCount), int(modbusmap::kRegisterCount));
        if (!mapping_)
            return QStringLiteral("Modbus TCP: out of memory");
        // Asked of the socket, since with port 0 the system has chosen the number.
        port_ = platform::BoundPort(listening_);
        return {};
    }

    int Port() const { return port_; }
    const QString& LineName() const { return lineName_; }
    const std::vector<int>& Units() const { return units_; }

    // Main thread: the sensor's state changed.
    template <typename TChange>
    void Change(std::size_t index, TChange change)
    {
        // `change` runs with the mutex held, so it must be short and must not call Change on the
        // same server: the mutex is not recursive.
        std::lock_guard lock(statesMutex_);
        change(states_[index]);
    }

    // Any thread.
    void Stop()
    {
        // The stop is requested before the wake. The other way round, the thread could wake, find
        // no request and go back to waiting for up to a second.
        Terminate();
        waiter_.Wake();
    }

    // Atomic because the server's thread counts while Counts() may read from another one.
    std::atomic<std::int64_t> answers{0};
    std::atomic<std::int64_t> exceptions{0};
    std::atomic<std::int64_t> dropped{0};
    std::atomic<std::int64_t> refused{0};

protected:
    void Execute() override;

private:
    struct TClient {
        int socket = -1;
        // Twice the longest frame. Serve leaves less than one whole frame behind, at most 259 of
        // the 520 bytes, so the next receive has room for at least 261 more.
        std::array<std::uint8_t, 2 * kLongestFrame> buffer{};
        std::size_t held = 0;
        TSteady::time_point lastInput{};
        TSteady::time_point frameStart{};
        TSteady::time_point Deadline(const TModbusSettings& settings) const
        {
            // With a request begun, only its first byte counts: begun at 10 s, it is overdue at 12
            // s by default even if more bytes came at 11.5 s. Trickling bytes therefore cannot
            // keep a request open. Between requests the idle limit runs from the last input.
            return held > 0 ? frameStart + settings.frameLimit : lastInput + settings.idleLimit;
        }
    };

    // Closed and Drop both end the connection, but only Drop adds to the `dropped` count.
    enum class TServed { Keep, Closed, Drop };

    void AcceptWaiting(TSteady::time_point now);
    // Takes in what the client sent and answers each whole request.
    TServed Serve(TClient& client, TSteady::time_point now);
    bool Answer(int socket, const std::uint8_t* frame, std::size_t length);
    bool Exception(const std::uint8_t* frame, unsigned code);

    // A reference to the outlet's settings, which are declared before its servers and so are
    // destroyed after them.
    const TModbusSettings& settings_;
    const QString lineName_;
    std::array<int, 256> unitSensor_{};  // by unit identifier: the sensor's index, -1 for none
    std::vector<int> units_;
    modbus_t* context_ = nullptr;
    modbus_mapping_t* mapping_ = nullptr;
    int listening_ = -1;
    int port_ = 0;
    std::vector<TClient> clients_;  // the server's thread only
    platform::TSocketWaiter waiter_;

    std::mutex statesMutex_;  // guards states_
    std::vector<TSensorState> states_;
};

// Each round drops the overdue clients, waits for input until the nearest deadline but no longer
// than kLongestWait, serves the clients that are ready and accepts new ones last.
void TModbusOutlet::TLineServer::Execute()
{
    std::vector<int> sockets;
    std::vector<char> ready;
    while (!Terminated()) {
        TSteady::time_point now = TSteady::now();
        TSteady::time_point next = now + kLongestWait;
        for (TClient& client : clients_) {
            const TSteady::time_point deadline = client.Deadline(settings_);
            if (deadline <= now) {
                platform::CloseSocket(client.socket);
                // Only marked here and erased after the loop, as erasing now would invalidate the
                // iteration.
                client.socket = -1;
                ++dropped;
            } else {
                next = std::min(next, deadline);
            }
        }
        std::erase_if(clients_, [](const TClient& client) { return client.socket < 0; });

        // The listening socket goes first, so ready[0] belongs to it and ready[i + 1] to
        // clients_[i]. clients_ must keep its order and size from here until the ready clients are
        // served.
        sockets.assign(1, listening_);
        for (const TClient& client : clients_)
            sockets.push_back(client.socket);
        // Rounded up: a deadline 0.4 ms away, cut to 0 ms, would have the loop spin without
        // waiting until it passed.
        waiter_.Wait(sockets, std::chrono::ceil<std::chrono::milliseconds>(next - now), ready);
        if (Terminated())
            break;
        // Read again because the wait may have taken up to a second, and the clients' time limits
        // are to start from when their input was seen.
        now = TSteady::now();
        for (std::size_t i = 0; i < clients_.size(); ++i) {
            TClient& client = clients_[i];
            const TServed served = ready[i + 1] ? Serve(client, now) : TServed::Keep;
            if (served != TServed::Keep) {
                platform::CloseSocket(client.socket);
                client.socket = -1;
                dropped += served == TServed::Drop;
            }
        }
        std::erase_if(clients_, [](const TClient& client) { return client.socket < 0; });
        // Accepting comes last because new clients have no entry in `ready`. By now the places of
        // clients that have just left are free again, too.
        if (ready[0])
            AcceptWaiting(now);
    }
}

void TModbusOutlet::TLineServer::AcceptWaiting(TSteady::time_point now)
{
    while (const std::optional<int> socket = platform::AcceptConnection(listening_)) {
        // A client past the limit is accepted and closed at once. Left in the queue, it would keep
        // the listening socket ready and the loop would never get to wait.
        if (int(clients_.size()) >= settings_.maxClients) {
            platform::CloseSocket(*socket);
            ++refused;
            continue;
        }
        TClient& client = clients_.emplace_back();
        client.socket = *socket;
        // The idle limit starts with the connection, so a client that never sends anything is
        // dropped as well.
        client.lastInput = now;
    }
}

TModbusOutlet::TLineServer::TServed TModbusOutlet::TLineServer::Serve(TClient& client, TSteady::time_point now)
{
    const std::optional<std::size_t> got = platform::ReceiveAvailable(client.socket, client.buffer.data() + client.held,
                                                                      client.buffer.size() - client.held);
    if (!got)
        return client.held > 0 ? TServed::Drop : TServed::Closed;  // closed amid a request, or between two
    // Nothing has arrived after all, so the client's deadline stays as it was.
    if (*got == 0)
        return TServed::Keep;
    // Only the first bytes of a request start its time limit; later parts leave frameStart alone.
    if (client.held == 0)
        client.frameStart = now;
    client.held += *got;
    client.lastInput = now;

    std::size_t at = 0;
    while (client.held - at >= kHeaderLength) {
        const std::uint8_t* frame = client.buffer.data() + at;
        const unsigned protocol = unsigned(frame[2]) << 8 | frame[3];
        // The header's numbers have the high byte first: bytes 0 and 6 give a length of 6, which
        // makes a frame of 12 bytes, the size of a read request.
        const std::size_t length = std::size_t(frame[4]) << 8 | frame[5];
        // Not Modbus, or a length no request has: nothing after it can be trusted.
        if (protocol != 0 || length < 2 || 6 + length > kLongestFrame)
            return TServed::Drop;
        // The rest of this request is still to come; what is here stays in the buffer for the next
        // call.
        if (client.held - at < 6 + length)
            break;
        if (!Answer(client.socket, frame, 6 + length))
            return TServed::Drop;
        at += 6 + length;
    }
    // A client may send several requests at once. Of 30 bytes holding two requests of 12, both are
    // answered, `at` is 24 and the last 6 bytes move to the front. The two ranges can overlap,
    // hence memmove.
    if (at > 0) {
        std::memmove(client.buffer.data(), client.buffer.data() + at, client.held - at);
        client.held -= at;
        // What is left belongs to a later request that began with this input, so its time limit
        // starts now. With nothing left, Deadline does not look at frameStart.
        client.frameStart = now;
    }
    return TServed::Keep;
}

// Answers one whole frame. False means that the client is to be dropped: its read request has the
// wrong length, or the reply could not be sent. An exception that was sent returns true and keeps
// the connection.
bool TModbusOutlet::TLineServer::Answer(int socket, const std::uint8_t* frame, std::size_t length)
{
    const TModbus& modbus = Modbus();
    // All clients of the line share one context, so it has to point to this client's socket before
    // any reply, exceptions included.
    modbus.set_socket(context_, socket);
    const int sensor = unitSensor_[frame[6]];
    // Serve passes on no frame shorter than 8 bytes, so the unit in frame[6] and the function in
    // frame[7] are there. The unit is judged first: a write to an unknown unit gets the gateway
    // exception, not the one for the function.
    const std::uint8_t function = frame[7];
    if (sensor < 0)
        return Exception(frame, MODBUS_EXCEPTION_GATEWAY_TARGET);
    if (function != MODBUS_FC_READ_HOLDING_REGISTERS && function != MODBUS_FC_READ_INPUT_REGISTERS)
        return Exception(frame, MODBUS_EXCEPTION_ILLEGAL_FUNCTION);
    // Has to come before the address and the count are read, as frame[8] to frame[11] need not
    // belong to a shorter frame.
    if (length != kReadLength)
        return false;
    const int address = int(frame[8]) << 8 | frame[9];
    const int count = int(frame[10]) << 8 | frame[11];
    // Checked here: libmodbus would first wait out its response time-out on a bad count.
    if (count < 1 || count > kMostRegistersRead)
        return Exception(frame, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE);
    // Addresses start at 0, so a sum equal to the number of registers is a read that ends on the
    // last one. With at most 65535 and 125, the sum cannot overflow.
    if (address + count > int(modbusmap::kRegisterCount))
        return Exception(frame, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS);

    // Copied under the lock and worked on after it, so that the main thread waits for the copy at
    // most and not for the reply to be sent.
    TSensorState state;
    {
        std::lock_guard lock(statesMutex_);
        state = states_[std::size_t(sensor)];
    }
    // Worked out anew for each request, so the reading's age goes on rising between two readings.
    const modbusmap::TRegisters registers = modbusmap::Registers(state, TSteady::now());
    // Both tables are filled because libmodbus takes the values from the one that belongs to the
    // request's function.
    std::copy(registers.begin(), registers.end(), mapping_->tab_registers);
    std::copy(registers.begin(), registers.end(), mapping_->tab_input_registers);
    ++answers;
    return modbus.reply(context_, frame, int(length), mapping_) > 0;
}

bool TModbusOutlet::TLineServer::Exception(const std::uint8_t* frame, unsigned code)
{
    ++answers;
    ++exceptions;
    return Modbus().reply_exception(context_, frame, code) > 0;
}

TModbusSettings ParseModbusAddress(const QString& address)
{
    // Throws every time; the return type only lets the checks below leave with `return bad(...)`.
    const auto bad = [&](const QString& why) -> TModbusSettings {
        throw ECliError(kBadUsage, QStringLiteral("--modbus-tcp: '%1' %2; give [HOST:]PORT or "
                                                  "modbus-tcp://[HOST][:PORT]")
                                       .arg(address, why));
    };
    TModbusSettings settings;
    const bool isUrl = address.contains(QStringLiteral("://"));
    bool digits = !address.isEmpty();
    for (const QChar c : address)
        digits = digits && c.isDigit();
    const QUrl url(digits ? QString() : isUrl ? address : QStringLiteral("modbus-tcp://") + address);
    if (!digits) {
        if (!url.isValid() || url.scheme() != u"modbus-tcp")
            return bad(QStringLiteral("is not a Modbus TCP address"));
        if (!url.userInfo().isEmpty() || (!url.path().isEmpty() && url.path() != u"/") || url.hasQuery() ||
            url.hasFragment())
            return bad(QStringLiteral("holds more than a host and a port"));
        // Only the short form has to name its port; a URL without one gets kDefaultPort below.
        if (!isUrl && url.port() < 0)
            return bad(QStringLiteral("names no port"));
        if (!url.host().isEmpty())
            settings.host = url.host();
    }
    bool ok = true;
    // toInt clears `ok` for a number too large for an int. Port 0 passes and later means a free
    // port for each line.
    const int port = digits ? address.toInt(&ok) : url.port(kDefaultPort);
    if (!ok || port < 0 || port > 65535)
        return bad(QStringLiteral("has no port from 0 to 65535"));
    settings.port = port;
    return settings;
}

TModbusOutlet::TModbusOutlet(TModbusSettings settings) : settings_(std::move(settings)) {}

TModbusOutlet::~TModbusOutlet() = default;

void TModbusOutlet::Start(const std::vector<TOutletSensor>& sensors)
{
    if (const QString error = LoadModbus(); !error.isEmpty())
        throw ECliError(kBadUsage, error);
    std::size_t lines = 0;
    for (const TOutletSensor& sensor : sensors)
        lines = std::max(lines, sensor.line + 1);
    std::vector<QString> names(lines);
    for (const TOutletSensor& sensor : sensors)
        names[sensor.line] = sensor.lineName;
    for (std::size_t line = 0; line < lines; ++line)
        servers_.push_back(std::make_unique<TLineServer>(settings_, names[line]));
    for (const TOutletSensor& sensor : sensors) {
        TLineServer& server = *servers_[sensor.line];
        // Filled in the order of `sensors`, so that the index given to Reading and Status finds
        // its place directly. The pointers stay valid because servers_ holds each server by
        // unique_ptr.
        places_.push_back({&server, server.Add(sensor)});
    }
    // Every line listens before any thread starts, so a port already taken on a later line ends
    // the start with no server running. From port 502, three lines take 502, 503 and 504; from
    // 65535, a second line is refused.
    for (std::size_t line = 0; line < lines; ++line) {
        const int port = settings_.port == 0 ? 0 : settings_.port + int(line);
        if (port > 65535)
            throw ECliError(kBadUsage,
                            QStringLiteral("--modbus-tcp: line %1 would need port %2").arg(line + 1).arg(port));
        if (const QString error = servers_[line]->Listen(port); !error.isEmpty())
            throw ECliError(kBadUsage, error);
    }
    for (const auto& server : servers_) {
        QStringList units;
        for (const int unit : server->Units())
            units << QString::number(unit);
        PrintMessage(TPriority::Notice, QStringLiteral("Modbus TCP: %1 served on %2:%3, unit identifiers %4")
                                            .arg(server->LineName(), settings_.host)
                                            .arg(server->Port())
                                            .arg(units.join(QStringLiteral(", "))));
        server->Start();
    }
}

void TModbusOutlet::Reading(std::size_t sensor, const TBusReading& reading)
{
    // The reading's age as the system clock tells it, on the clock that cannot jump.
    const auto late =
        std::max(std::chrono::system_clock::duration::zero(), std::chrono::system_clock::now() - reading.time);
    // A time stamp in the future, as after the system clock was set back, counts as made now.
    const TSteady::time_point made = TSteady::now() - std::chrono::duration_cast<TSteady::duration>(late);
    const TPlace& place = places_[sensor];
    place.server->Change(place.index, [&](TSensorState& state) {
        state.state = TBusSensorState::Online;
        state.answered = true;
        state.raw = reading.raw;
        state.mm = reading.mm;
        state.readingTime = made;
        ++state.readings;
        state.errors = reading.errors;
        // The reading's range only fills a gap: one given at the start or found earlier stays.
        if (state.range <= 0)
            state.range = reading.range;
    });
}

void TModbusOutlet::Status(std::size_t sensor, const TBusFigures& figures)
{
    const TPlace& place = places_[sensor];
    // The last raw value, its millimetres and its time are left alone, so a sensor that falls
    // silent is still served with its last reading, its age rising.
    place.server->Change(place.index, [&](TSensorState& state) {
        state.state = figures.state;
        // Once true, it stays true: StatusOf tells a sensor that fell silent from one that never
        // answered by it.
        state.answered = state.answered || figures.state == TBusSensorState::Online || figures.readings > 0;
        state.errors = figures.Errors();
        // The identification only fills what is still unknown and does not replace values given at
        // the start.
        if (const auto& identity = figures.identity) {
            if (!state.serialNumber)
                state.serialNumber = identity->serialNumber;
            if (state.range <= 0)
                state.range = identity->range;
            if (state.nearLimit <= 0)
                state.nearLimit = identity->nearLimit;
        }
    });
}

void TModbusOutlet::Finish(std::chrono::milliseconds)
{
    // Each server ends within its wait; nothing is left to send.
    for (const auto& server : servers_)
        server->Stop();
    // Waited for in a second loop, so that the servers end side by side and their waits do not add
    // up.
    for (const auto& server : servers_)
        server->WaitFor();
}

std::vector<int> TModbusOutlet::Ports() const
{
    std::vector<int> ports;
    for (const auto& server : servers_)
        ports.push_back(server->Port());
    return ports;
}

// Adds up the lines' counters, each loaded on its own: while the servers run, the sums need not
// belong to one moment. After Finish they no longer change.
TModbusOutlet::TCounts TModbusOutlet::Counts() const
{
    TCounts counts;
    for (const auto& server : servers_) {
        counts.answers += server->answers.load();
        counts.exceptions += server->exceptions.load();
        counts.dropped += server->dropped.load();
        counts.refused += server->refused.load();
    }
    return counts;
}

QString TModbusOutlet::Summary() const
{
    const TCounts counts = Counts();
    return QStringLiteral("Modbus TCP: %1 requests answered (%2 with an exception), %3 clients dropped (malformed, "
                          "unfinished or silent requests), %4 refused (past --modbus-max-clients)")
        .arg(counts.answers)
        .arg(counts.exceptions)
        .arg(counts.dropped)
        .arg(counts.refused);
}

TOutletKind ModbusOutletKind()
{
    TOutletKind kind;
    kind.schemes = {QStringLiteral("modbus-tcp")};
    kind.options = {
        {QStringLiteral("modbus-tcp"), QStringLiteral("[HOST:]PORT"),
         Wrapped(QString::fromLatin1(kAddressHelp) + modbusmap::FieldsHelp() + ExceptionsHelp(), kHelpWidth)},
        {QStringLiteral("modbus-max-clients"), QStringLiteral("N"),
         Wrapped(QStringLiteral("clients each line's Modbus TCP server serves at once, 1 to %1 (default %2); "
                                "more are refused (the connection closed at once)")
                     .arg(kMostClients)
                     .arg(TModbusSettings{}.maxClients),
                 kHelpWidth)},
    };
    kind.url = UrlOf;
    // Only checks and stores the settings; the library is loaded and the ports are opened in
    // Start. Without --modbus-max-clients the default stays, while 0, 1001 or text that is no
    // number is refused.
    kind.make = [](const QString& url, const TOutletOptions& options) -> std::unique_ptr<TOutlet> {
        TModbusSettings settings = ParseModbusAddress(url);
        if (const auto most = options.find(QStringLiteral("modbus-max-clients")); most != options.end()) {
            bool ok = false;
            const int clients = most->second.toInt(&ok);
            if (!ok || clients < 1 || clients > kMostClients)
                throw ECliError(kBadUsage,
                                QStringLiteral("--modbus-max-clients: '%1' is not a whole number from 1 to %2")
                                    .arg(most->second)
                                    .arg(kMostClients));
            settings.maxClients = clients;
        }
        return std::make_unique<TModbusOutlet>(std::move(settings));
    };
    return kind;
}

}  // namespace cli
