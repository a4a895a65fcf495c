#include "cli/CliError.h"

namespace cli {

ECliError::ECliError(int exitCode, const QString& message)
    : std::runtime_error(message.toStdString()), exitCode_(exitCode), message_(message)
{}

}  // namespace cli
