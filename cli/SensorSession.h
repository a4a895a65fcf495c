#pragma once
// One run of a command on a port: the port opened and the sensor at --address found, the
// window's operations run on it one at a time with their reports in the command line's
// views, and a failure told as an ECliError. On the main thread of a QCoreApplication.

#include "cli/CliOptions.h"
#include "cli/CliViews.h"
#include "link/DriverPort.h"
#include "link/PortDriver.h"
#include "link/TrafficText.h"
#include "link/WatchedPort.h"
#include "operations/Operations.h"
#include "protocol/RunState.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace cli {

// The end of a message that a sensor did not answer: what to check.
QString WhatToCheck();
// The device of a port as the command line names it; throws ECliError when it names none.
QString DeviceOfPort(const QString& name);
// Why the port `name` (the device `device`) did not open, and what to do.
QString OpenFailureText(const QString& name, const QString& device, ds_link::TOpenFailure failure);
// A request that reads, for a message: "the read of register 06".
QString RequestText(const operations::TUnanswered& unanswered);

class TSensorSession {
public:
    explicit TSensorSession(const TCliOptions& options);
    ~TSensorSession();
    TSensorSession(const TSensorSession&) = delete;
    TSensorSession& operator=(const TSensorSession&) = delete;

    const TCliOptions& Options() const { return options_; }
    TCliViews& Views() { return views_; }
    operations::TOperations& Operations() { return operations_; }
    // The run state of the session's line.
    protocol::TRunState& State() { return state_; }
    // The line as the window has it: the echo taken out, the traffic traced.
    ds_link::TPort& Link() { return link_; }
    // The port's device, once opened.
    const QString& Device() const { return device_; }
    // The sensor found by Locate().
    const operations::TSensorInfo& Found() const { return sensor_; }
    // "sensor 05", at its address now.
    QString Sensor() const;
    // The device whose connection broke while the session ran; empty while it holds.
    const QString& LostDevice() const { return lost_; }
    // How long the last RunOperation() waited, for a message: "1500 ms".
    QString WaitedText() const;
    // Throws ECliError(kBadUsage) when the trace could not be written whole.
    void CheckTrace() const;

    // Opens the port, to see that it can be, and leaves it open (an opening takes the
    // port's lock file, some milliseconds); opens the trace the first time. Throws
    // ECliError.
    void OpenPort();
    // Takes the sensor at --address and selects it: at --baud without a word on the line,
    // otherwise at the first speed where it answers one scan request; then asks for its
    // identification when `identify`. Throws ECliError when it does not answer.
    void Locate(bool identify);
    // The link's deliveries to the operations again, after another took them.
    void ReceiveForOperations();

    // Starts an operation through `launch` and runs the event loop until it has ended.
    // Returns whether the supervisor gave up; throws on a failure, and on a time-out
    // unless `timeOutEnds` is false.
    bool RunOperation(const std::function<bool(operations::TOperationEnded)>& launch, bool timeOutEnds = true);
    bool RunLaunch(operations::TOperation operation, bool timeOutEnds = true);

private:
    ECliError CannotOpen() const;
    // The failure of a sensor that nothing was heard from.
    ECliError NoSensorAnswered(const std::vector<std::int32_t>& rates) const;
    // The record at --address, as the views take it.
    std::optional<operations::TSensorInfo> Taken() const;
    // Throws ECliError(kNoAnswer) once the connection broke.
    void ThrowIfLost() const;

    const TCliOptions& options_;
    operations::TSensorInfo sensor_;
    QString device_;
    QString lost_;
    qint64 waitedMs_ = 0;
    bool heard_ = false;  // the line delivered something since Locate() began

    ds_link::TPortDriver driver_;
    ds_link::TDriverPort serialLink_{driver_};
    std::unique_ptr<ds_link::TTrafficFile> trace_;
    ds_link::TWatchedPort link_{serialLink_};
    protocol::TRunState state_;
    TCliViews views_;
    operations::TOperations operations_{link_, state_, views_.Views()};
};

}  // namespace cli
