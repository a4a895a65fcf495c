#pragma once
// The failures that end distance-sensor-cli with their exit codes, and the readers of
// option values, which end it with bad usage. Numbers are read the same way whatever the
// locale.

#include <QString>

#include <cstdint>
#include <stdexcept>

namespace cli {

// The exit codes.
inline constexpr int kSuccess = 0;
inline constexpr int kDifference = 1;
inline constexpr int kNoAnswer = 2;  // the sensor did not answer, or the port failed
inline constexpr int kBadUsage = 3;  // bad usage or a bad file
inline constexpr int kRefused = 4;   // monitor: an outlet refused for good (a broker's credentials, TLS)

// A failure that ends the program: its exit code and the message for standard error.
class ECliError : public std::runtime_error {
public:
    ECliError(int exitCode, const QString& message);
    int ExitCode() const { return exitCode_; }
    const QString& Message() const { return message_; }

private:
    int exitCode_;
    QString message_;
};

// Throws ECliError(kBadUsage), the message ending with where to look.
[[noreturn]] void Usage(const QString& message);
// The whole number `text` of the option `--name`, from `minimum` to `maximum`.
qint64 WholeOption(const QString& name, const QString& text, qint64 minimum, qint64 maximum);
// One of the UART speeds.
std::int32_t BaudOption(const QString& name, const QString& text);
// A bus address, decimal or hexadecimal after 0x.
int AddressOption(const QString& text, const char* name = "address");

}  // namespace cli
