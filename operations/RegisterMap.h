#pragma once
// The parameter registers of a sensor and the "Параметры датчика" page: which control
// shows each register, how a register byte becomes text or a selection on the page
// (read side) and how the page becomes the value text of a write request (write side).
// One table serves both directions; the conversions take the decimal separator as a
// parameter, the callers pass platform::DecimalSeparator().

#include <QByteArray>
#include <QChar>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

class TDevice;
class TWindowAccess;

namespace regmap {

enum class TWidth {
    None,  // no register of its own (OutputPeriod)
    Byte,
    Pair,  // low + 256 x high
};

enum class TReadRule {
    None,              // kept in the record only
    DecimalText,       // the byte, or the pair's value
    TwoDigitText,      // decimal, "0" in front of a single digit
    PeriodText,        // pair / 10, precision 4, 1 decimal
    OutputPeriodText,  // period pair x register 08 / 10, precision 8, 1 decimal
    OnOffList,         // 0, 1 select items 0, 1; other codes item 0
    OnOffListKeep,     // the same, but other codes leave the selection as it was
    UartSpeedTable,
    AveragingTable,
    DiscreteOutputTable,
};

enum class TWriteRule {
    None,          // not written
    WholeHexText,  // the text as a whole number, hex, at least two digits
    PairBytes,     // the text as a whole number; 8 bits to each register, parsed anew
    PeriodValue,   // the text as milliseconds, tenths cut; parsed once for both registers
    OnOffList,
    UartSpeedTable,
    AveragingTable,
    DiscreteOutputTable,
};

struct TParameter {
    const char* name;  // "" for the registers that nothing shows
    TWidth width;
    std::uint8_t low;           // the register, or the low byte of a pair; 0: none
    std::uint8_t high;          // the high byte of a pair; 0: none
    const char* control;        // nullptr: not shown
    const char* secondControl;  // RadioGroup2 for the discrete outputs
    TReadRule read;
    TWriteRule write;
};

// Every register and the derived output period, in the order in which the page is filled.
extern const std::array<TParameter, 21> kParameters;

// Register requests of a read, and of a write, in the order in which they go out.
extern const std::array<std::uint8_t, 28> kReadOrder;
extern const std::array<std::uint8_t, 25> kWriteOrder;

// The row that holds register `number`, or null.
const TParameter* ParameterOf(std::uint8_t number);
const TParameter* ParameterNamed(std::string_view name);

// --- read side --------------------------------------------------------------------

QString DecimalText(std::int64_t value);
QString TwoDigitText(std::int64_t value);
QString PeriodText(std::int64_t period, QChar separator);
QString OutputPeriodText(std::int64_t period, std::int64_t factor, QChar separator);
// Item of an on/off list for a code; none for codes other than 0 and 1.
std::optional<int> OnOffItem(int code);
int UartSpeedItem(int code);
int AveragingItem(int code);
struct TDiscreteItems {
    int first;   // RadioGroup1, -1: none selected
    int second;  // RadioGroup2
    bool operator==(const TDiscreteItems&) const = default;
};
TDiscreteItems DiscreteOutputItems(int code);

// Applies the read rule of `row` to the page. Window's thread.
void ShowParameter(TWindowAccess& window, const TParameter& row, const TDevice& device, QChar separator);

// --- write side -------------------------------------------------------------------
// The text conversions throw platform::EConvertError when the text does not parse.

QByteArray WholeHexText(const QString& text);
QByteArray PairByteText(const QString& text, bool highByte);
// The period in tenths of a millisecond (cut toward zero); only its 16 low bits are sent.
std::int64_t PeriodValue(const QString& text, QChar separator);
QByteArray PeriodByteText(std::int64_t period, bool highByte);
QByteArray OnOffCode(int item);
QByteArray UartSpeedCode(int item);
// The port speed that follows a write of ComboBoxEx4's item.
std::int32_t UartSpeedRate(int item);
QByteArray AveragingCode(int item);
QByteArray DiscreteOutputCode(int firstItem, int secondItem);

// What the write rules read from a row's controls.
struct TControlState {
    QString text;         // an edit's text
    int item = -1;        // a list's or RadioGroup1's item
    int secondItem = -1;  // RadioGroup2's item
};
// Window's thread.
TControlState ReadControls(const TWindowAccess& window, const TParameter& row);
// False for the period's high byte, which takes the state read for its low byte.
bool ReadsControls(const TParameter& row, std::uint8_t number);
// The value text of register `number` (one of the row's) from the state of its controls.
QByteArray WriteValueText(const TParameter& row, std::uint8_t number, const TControlState& state, QChar separator);

// The register's number as the write request carries it: "01" .. "1D".
QByteArray RegisterText(std::uint8_t number);

}  // namespace regmap
