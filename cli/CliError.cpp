/*
 * Turns option texts into checked numbers, and anything unacceptable into an ECliError that
 * carries the exit code and message up to RunCommand. The readers refuse through Usage, which
 * throws, so a value they return has passed its checks.
 */
#include "cli/CliError.h"

#include "cli/CliOutput.h"
#include "operations/RegisterMap.h"
#include "protocol/Address.h"

#include <algorithm>

namespace cli {

namespace regmap = operations::regmap;

// The base class gets a UTF-8 copy for what(), while message_ keeps the QString for printing.
ECliError::ECliError(int exitCode, const QString& message)
    : std::runtime_error(message.toStdString()), exitCode_(exitCode), message_(message)
{}

[[noreturn]] void Usage(const QString& message)
{
    throw ECliError(kBadUsage, message + QStringLiteral("; see distance-sensor-cli --help"));
}

// Both bounds are allowed. Base 10 is fixed, so "010" is 10 and "0x10" is refused; a number too
// large for 64 bits clears ok and is refused too.
qint64 WholeOption(const QString& name, const QString& text, qint64 minimum, qint64 maximum)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok || value < minimum || value > maximum)
        Usage(
            QStringLiteral("--%1: '%2' is not a whole number from %3 to %4").arg(name, text).arg(minimum).arg(maximum));
    return value;
}

std::int32_t BaudOption(const QString& name, const QString& text)
{
    // The register map's list serves both the check and the message, so the two cannot disagree.
    const std::vector<std::int32_t> rates = regmap::UartSpeedRates();
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok || std::find(rates.begin(), rates.end(), value) == rates.end())
        Usage(QStringLiteral("--%1: '%2' is not one of %3").arg(name, text, RatesText(rates)));
    return value;
}

int AddressOption(const QString& text, const char* name)
{
    const protocol::TParsedAddress parsed = protocol::ParseAddress(text);
    switch (parsed.problem) {
    case protocol::TAddressProblem::None:
        return parsed.address;
    case protocol::TAddressProblem::Empty:
        Usage(QStringLiteral("--%1: no address given").arg(name));
    // No break is needed after these calls, as Usage does not return.
    case protocol::TAddressProblem::NotDecimal:
        // The parser's address is used despite the problem, to offer the user both accepted
        // spellings.
        Usage(QStringLiteral("--%1: '%2' is hexadecimal without 0x; write %3 (decimal) or %4")
                  .arg(name, text)
                  .arg(parsed.address)
                  .arg(protocol::HexAddress(parsed.address)));
    case protocol::TAddressProblem::NotANumber:
    case protocol::TAddressProblem::OutOfRange:
        break;
    }
    // Ends the function without a return value, which [[noreturn]] on Usage permits.
    Usage(QStringLiteral("--%1: '%2' is not an address from 1 to 255: write it in decimal (10) or in "
                         "hexadecimal after 0x (0x0A)")
              .arg(name, text));
}

}  // namespace cli
