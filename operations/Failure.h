#pragma once
// A failure no operation expected, as a fact the views word: what went wrong and the
// values it concerns.

#include <QString>

#include <exception>
#include <stdexcept>

namespace operations {

enum class TFailureKind {
    SensorNotFound,  // the selected sensor is not among those found
    BadFrame,        // stream data that does not decode
    NotAnInteger,    // `text` is no whole number
    NotANumber,      // `text` is no real number
    NotStarted,      // the operation could not start
    Unknown,         // an exception of no kind known here
    Other,           // any other exception: `text` is what it says of itself
};

struct TFailure {
    TFailureKind kind = TFailureKind::Unknown;
    QString text;

    bool operator==(const TFailure&) const = default;
};

// Thrown when the selected sensor is not among those found.
class ESensorNotFound : public std::runtime_error {
public:
    ESensorNotFound() : std::runtime_error("sensor not found") {}
};

// What an exception stands for; `failure` is not null.
TFailure FailureOf(std::exception_ptr failure);

}  // namespace operations
