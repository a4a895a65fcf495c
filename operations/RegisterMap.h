#pragma once
// The parameter registers of a sensor and the sensor parameters page: which field of the
// page shows each register, how register bytes become the page (read side) and how the
// page becomes the value texts of write requests (write side). One table serves both
// directions; the conversions take the decimal separator as a parameter, the callers
// pass platform::DecimalSeparator().

#include "operations/LaunchOptions.h"
#include "operations/ParameterPage.h"
#include "protocol/WireProtocol.h"

#include <QByteArray>
#include <QChar>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace protocol {
class TDevice;
}  // namespace protocol

namespace operations {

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
    std::uint8_t low;   // the register, or the low byte of a pair; 0: none
    std::uint8_t high;  // the high byte of a pair; 0: none
    TReadRule read;
    TWriteRule write;
    QString TParameterPage::*text;  // the page's text that shows the row, or null
    int TParameterPage::*item;      // the page's list that shows the row, or null
    // What a written text may hold, in the row's unit (ms for the period).
    std::int64_t minimum;
    std::int64_t maximum;
};

// Every register and the derived output period, in the order in which the page is filled.
extern const std::span<const TParameter> kParameters;
// The registers of the table's rows, in number order.
extern const std::span<const std::uint8_t> kRegisterNumbers;
bool IsRegister(std::uint8_t number);

// Register requests of a read (every register), and of a write (the written rows'), in the
// order in which they go out.
extern const std::span<const std::uint8_t> kReadOrder;
extern const std::span<const std::uint8_t> kWriteOrder;

// The row that holds register `number`, or null.
const TParameter* ParameterOf(std::uint8_t number);
const TParameter* ParameterNamed(std::string_view name);

// The register bytes by register number: the table's registers; 0 for every other number.
using TRegisters = protocol::TRegisterBytes;
TRegisters RegistersOf(const protocol::TDevice& device);
// Register `number`'s byte in `registers`; 0 for a number that is no register. Setting
// one that is no register does nothing.
std::uint8_t RegisterByte(const TRegisters& registers, std::uint8_t number);
void SetRegisterByte(TRegisters& registers, std::uint8_t number, std::uint8_t value);
// The quantity of a row with registers: its byte, or low + 256 x high for a pair.
int RowValue(const TParameter& row, const TRegisters& registers);
// The other way: the row's byte, or its pair's two bytes, from the low 8 or 16 bits.
void SetRowValue(const TParameter& row, int value, TRegisters& registers);

// --- read side --------------------------------------------------------------------

QString DecimalText(std::int64_t value);
QString TwoDigitText(std::int64_t value);
QString PeriodText(std::int64_t period, QChar separator);
QString OutputPeriodText(std::int64_t period, std::int64_t factor, QChar separator);
// The period pair and the output period in milliseconds, every tenth kept.
double PeriodMilliseconds(std::int64_t period);
double OutputPeriodMilliseconds(std::int64_t period, std::int64_t factor);
double OutputPeriodMilliseconds(const TRegisters& registers);
// The period pair for milliseconds that are a whole number of tenths and fit the pair;
// none otherwise.
std::optional<std::int64_t> PeriodCount(double milliseconds);
// What the items of the speed list and of the averaging list stand for, in item order.
std::vector<std::int32_t> UartSpeedRates();
std::vector<int> AveragingPointCounts();
// Item of an on/off list for a code; none for codes other than 0 and 1.
std::optional<int> OnOffItem(int code);
int UartSpeedItem(int code);
int AveragingItem(int code);
// The exact inverse of DiscreteOutputCode: the low digit is the first output's item, the
// high digit the second's; any code but those nine selects none.
TDiscreteItems DiscreteOutputItems(int code);

// Applies the read rule of `row` to the page.
void ReadParameter(TParameterPage& page, const TParameter& row, const TRegisters& registers, QChar separator);
// The whole page as a read shows it.
TParameterPage PageFromRegisters(const TRegisters& registers, QChar separator);

// --- write side -------------------------------------------------------------------
// The text conversions throw platform::EConvertError when the text does not parse.

QByteArray WholeHexText(const QString& text);
QByteArray PairByteText(const QString& text, bool highByte);
// The period in tenths of a millisecond (cut toward zero). The largest period a read can
// show ("6554,0" for FF FF) counts as 65535, so that it is written back unchanged; beyond
// that only the 16 low bits are sent.
std::int64_t PeriodValue(const QString& text, QChar separator);
QByteArray PeriodByteText(std::int64_t period, bool highByte);
QByteArray OnOffCode(int item);
QByteArray UartSpeedCode(int item);
// The port speed that follows a write of the UART speed item.
std::int32_t UartSpeedRate(int item);
QByteArray AveragingCode(int item);
QByteArray DiscreteOutputCode(int firstItem, int secondItem);

// The period count the page's text stands for (throws when it does not parse). A text
// still as a read showed it stands for the bytes it was read from.
std::int64_t PeriodOfPage(const TParameterPage& page, QChar separator);
// The output period T = n x t for the page's texts of t and n, as the page shows it;
// none while either does not parse or does not fit its register.
std::optional<QString> OutputPeriodOfPage(const TParameterPage& page, QChar separator);

// False for the period's high byte, which takes the page taken for its low byte.
bool TakesPageAnew(const TParameter& row, std::uint8_t number);
// The value text of register `number` (one of the row's) from the page. A period whose
// text is still the one its register bytes show is written as those bytes.
QByteArray WriteValueText(const TParameter& row, std::uint8_t number, const TParameterPage& page, QChar separator);

// Whether a write of `scope` sends register `number`: a written register, the address and
// the speed only when the scope says so, and only the scope's registers when it names them.
bool Sends(const TWriteScope& scope, std::uint8_t number);

// The register bytes a write of `page` sends; the registers it does not write as the
// page's Registers. The page must have passed CheckParameterPage.
TRegisters RegistersFromPage(const TParameterPage& page, QChar separator);

// The first field, in the order of the write, whose text does not parse or does not fit
// its register (the address 1..255, a byte 0..255, a pair 0..65535, the period 0..6554 ms);
// none when the whole page can be written.
std::optional<TFieldError> CheckParameterPage(const TParameterPage& page, QChar separator);

// The register's number as the write request carries it: "01" .. "1D".
QByteArray RegisterText(std::uint8_t number);

}  // namespace regmap

}  // namespace operations
