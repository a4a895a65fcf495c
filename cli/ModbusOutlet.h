#pragma once
// The monitor's Modbus TCP outlet: one server a line, through libmodbus, that PLCs read
// the latest state of each polled sensor from (cli/ModbusRegisters.h), the unit
// identifier being the sensor's bus address. Each server runs on a thread of its own and
// answers at once from what the monitor last handed over; the monitor hands values over
// under a short lock and never waits for a client.

#include "cli/ModbusRegisters.h"
#include "cli/Outlet.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace cli {

struct TModbusSettings {
    QString host = QStringLiteral("127.0.0.1");
    // The first line's port; line n serves on port + n. 0: each line on a free port.
    int port = 502;
    int maxClients = 16;  // each line's server at once; more are refused
    // A client that sends nothing this long is dropped; so is one whose request is not
    // whole this long after its first byte.
    std::chrono::milliseconds idleLimit{60000};
    std::chrono::milliseconds frameLimit{2000};
};

// "modbus-tcp://[HOST][:PORT]", or as --modbus-tcp takes it "[HOST:]PORT"; throws
// ECliError (bad usage).
TModbusSettings ParseModbusAddress(const QString& address);

class TModbusOutlet final : public TOutlet {
public:
    explicit TModbusOutlet(TModbusSettings settings);
    ~TModbusOutlet() override;
    TModbusOutlet(const TModbusOutlet&) = delete;
    TModbusOutlet& operator=(const TModbusOutlet&) = delete;

    void Start(const std::vector<TOutletSensor>& sensors) override;
    void Reading(std::size_t sensor, const operations::TBusReading& reading) override;
    void Status(std::size_t sensor, const operations::TBusFigures& figures) override;
    void Flush() override {}
    void Finish(std::chrono::milliseconds limit) override;
    QString Summary() const override;

    // Once started: the port each line's server listens on.
    std::vector<int> Ports() const;

    struct TCounts {
        std::int64_t answers = 0;  // exceptions included
        std::int64_t exceptions = 0;
        std::int64_t dropped = 0;  // malformed, half or silent
        std::int64_t refused = 0;  // past the most clients
    };
    TCounts Counts() const;

private:
    class TLineServer;

    TModbusSettings settings_;
    std::vector<std::unique_ptr<TLineServer>> servers_;
    struct TPlace {
        TLineServer* server;
        std::size_t index;  // among the server's sensors
    };
    std::vector<TPlace> places_;  // by the outlets' sensor index
};

// The kind for the outlets' table: scheme modbus-tcp, options --modbus-tcp and
// --modbus-max-clients.
TOutletKind ModbusOutletKind();

}  // namespace cli
