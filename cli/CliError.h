#pragma once
// How the command line ends on a failure: the exit codes, and the failure that carries one.

#include <QString>

#include <stdexcept>

namespace cli {

// The exit codes.
inline constexpr int kSuccess = 0;
inline constexpr int kDifference = 1;
inline constexpr int kNoAnswer = 2;  // the sensor did not answer, or the port failed
inline constexpr int kBadUsage = 3;  // bad usage or a bad file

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

}  // namespace cli
