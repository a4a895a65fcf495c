#pragma once
// Number texts of the runtime: integer and real parsing, fixed-point, general and
// hexadecimal formatting. The decimal separator is always a parameter; callers that
// show numbers to the user pass DecimalSeparator() (the system locale's).

#include <QByteArray>
#include <QChar>
#include <QString>
#include <cstdint>
#include <stdexcept>

namespace platform {

// A failed conversion: of which kind of number, and the text that is none.
class EConvertError : public std::runtime_error {
public:
    enum class TNumber { Integer, Real };
    EConvertError(TNumber number, const QString& text);
    TNumber Number() const { return number_; }
    const QString& Text() const { return text_; }

private:
    TNumber number_;
    QString text_;
};

// The decimal separator of the user's regional settings (QLocale::system()).
QChar DecimalSeparator();

// Leading blanks, optional sign, decimal digits or hex digits after "$", "x", "X", "0x", "0X";
// nothing may follow. Fails with EConvertError (an integer).
std::int32_t StrToInt(const QString& text);
std::int32_t StrToInt(const QByteArray& text);                  // wire bytes, taken as Latin-1
bool TryStrToInt(const QByteArray& text, std::int32_t& value);  // no allocation on success
// The same on `size` bytes at `text` (a field inside a received text, without copying it).
bool TryStrToInt(const char* text, qsizetype size, std::int32_t& value);

// Leading and trailing blanks skipped, optional sign, digits with at most one `separator`,
// optional exponent. Fails with EConvertError (a real).
double StrToFloat(const QString& text, QChar separator);

// Fixed-point text: rounded half away from zero to `precision` significant digits, exactly
// `decimals` digits after the separator; exponent notation when more than `precision`
// digits would stand before the separator.
QString FloatToStrFixed(double value, int precision, int decimals, QChar separator);

// General number format: up to 15 significant digits, trailing zeros dropped, scientific
// below 0.0001 (other than 0) or with more than 15 digits before the separator.
QString FloatToStrGeneral(double value, QChar separator);

// Upper-case hex, zero-filled to at least `digits`; negative values as the eight digits of
// their 32-bit two's complement.
QString IntToHex(std::int32_t value, int digits);
QByteArray IntToHexBytes(std::int32_t value, int digits);

}  // namespace platform
