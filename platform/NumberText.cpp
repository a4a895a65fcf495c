#include "platform/NumberText.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>

namespace platform {

namespace {

// Only the space counts as a blank, as in the runtime this mimics; tabs, carriage
// returns and other control characters are ordinary (invalid) characters.
constexpr char16_t kBlank = u' ';

int HexDigitValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

// Shared by the byte and the UTF-16 parses; Char is char or char16_t.
template <typename Char>
bool ParseInt(const Char* text, qsizetype size, std::int32_t& value)
{
    qsizetype i = 0;
    while (i < size && char16_t(text[i]) == kBlank)
        ++i;
    bool negative = false;
    if (i < size && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < size && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < size && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == size)
        return false;  // no digits
    // The magnitude may reach 2^31 for a negative value; stop at the first digit past it.
    const std::uint64_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
    std::uint64_t magnitude = 0;
    for (; i < size; ++i) {
        const int digit = HexDigitValue(char16_t(text[i]));
        if (digit < 0 || digit >= base)
            return false;
        magnitude = magnitude * base + digit;
        if (magnitude > limit)
            return false;
    }
    value = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                     : static_cast<std::int32_t>(magnitude);
    return true;
}

[[noreturn]] void ThrowInvalidInteger(const QString& text)
{
    throw EConvertError(EConvertError::TNumber::Integer, text);
}

[[noreturn]] void ThrowInvalidFloat(const QString& text) { throw EConvertError(EConvertError::TNumber::Real, text); }

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Turns a validated real text into the form std::from_chars reads ('.' as separator,
// no '+', at least one mantissa digit) and gives a rough decimal magnitude, used to tell
// an overflow from an underflow when from_chars reports the value out of range.
struct RealText {
    std::string chars;
    bool negative = false;
    long long magnitude = 0;  // value is about 10^magnitude (only meaningful if nonzero)
};

bool ValidateReal(QStringView text, QChar separator, RealText& out)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == kBlank)
        ++begin;
    while (end > begin && text[end - 1] == kBlank)
        --end;
    qsizetype i = begin;
    if (i < end && (text[i] == u'+' || text[i] == u'-')) {
        out.negative = text[i] == u'-';
        ++i;
    }
    std::string& s = out.chars;
    s.reserve(end - begin + 2);
    if (out.negative)
        s += '-';
    bool separatorSeen = false;
    bool anything = false;  // a digit or the separator
    long long integerDigits = 0;
    long long firstNonzero = -1;  // index among the mantissa digits
    long long digitCount = 0;
    for (; i < end; ++i) {
        const QChar c = text[i];
        if (IsDigit(c)) {
            if (firstNonzero < 0 && c != u'0')
                firstNonzero = digitCount;
            ++digitCount;
            if (!separatorSeen)
                ++integerDigits;
            s += char(c.unicode());
        } else if (c == separator && !separatorSeen) {
            separatorSeen = true;
            if (digitCount == 0)
                s += '0';
            s += '.';
        } else {
            break;
        }
        anything = true;
    }
    if (!anything)
        return false;
    if (separatorSeen && s.back() == '.')
        s.pop_back();
    long long exponent = 0;
    if (i < end && (text[i] == u'E' || text[i] == u'e')) {
        s += 'e';
        ++i;
        bool exponentNegative = false;
        if (i < end && (text[i] == u'+' || text[i] == u'-')) {
            exponentNegative = text[i] == u'-';
            if (exponentNegative)
                s += '-';
            ++i;
        }
        if (i == end)
            return false;
        for (; i < end; ++i) {
            if (!IsDigit(text[i]))
                return false;
            if (exponent < 1'000'000'000)
                exponent = exponent * 10 + (text[i].unicode() - u'0');
            s += char(text[i].unicode());
        }
        if (exponentNegative)
            exponent = -exponent;
    }
    if (i != end)
        return false;
    out.magnitude = firstNonzero < 0 ? 0 : integerDigits - firstNonzero + exponent;
    return true;
}

// A double as decimal digits: value = 0.d1 d2 ... dn x 10^exponent, n = count (no
// trailing zeros; count 0 is zero). The digits are the 17 significant ones of the
// double's correctly rounded expansion; the formats round further on these digits.
struct Decimal {
    bool negative = false;
    std::array<char, 17> digits{};
    int count = 0;
    int exponent = 0;
};

Decimal ToDecimal(double value)
{
    Decimal d;
    d.negative = std::signbit(value);
    value = std::fabs(value);
    if (value == 0)
        return d;
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 16);
    // "d.dddddddddddddddde[+-]xx"
    d.digits[0] = buffer[0];
    for (int k = 1; k < 17; ++k)
        d.digits[k] = buffer[k + 1];
    int scientific = 0;
    std::from_chars(buffer + 19 + (buffer[19] == '+' ? 1 : 0), result.ptr, scientific);
    d.exponent = scientific + 1;
    d.count = 17;
    while (d.count > 0 && d.digits[d.count - 1] == '0')
        --d.count;
    return d;
}

// Keeps `kept` significant digits (may be zero or negative), halves away from zero.
void RoundTo(Decimal& d, int kept)
{
    if (kept >= d.count)
        return;
    if (kept < 0) {
        d.count = 0;
        return;
    }
    const bool up = d.digits[kept] >= '5';
    d.count = kept;
    if (up) {
        int k = kept - 1;
        while (k >= 0 && d.digits[k] == '9')
            --k;
        if (k < 0) {  // all nines, or nothing kept: becomes 1 in the next place up
            d.digits[0] = '1';
            d.count = 1;
            ++d.exponent;
            return;
        }
        ++d.digits[k];
        d.count = k + 1;
    }
    while (d.count > 0 && d.digits[d.count - 1] == '0')
        --d.count;
}

// The k-th significant digit (from 0), '0' past the kept ones.
char DigitAt(const Decimal& d, int k) { return k >= 0 && k < d.count ? d.digits[k] : '0'; }

void AppendSign(QString& out, const Decimal& d)
{
    if (d.negative && d.count > 0)
        out += u'-';
}

// d.ddd E exponent, trailing zeros already dropped; "E" then the exponent with a "-"
// when negative, no "+" and no leading zeros.
void AppendExponentForm(QString& out, const Decimal& d, QChar separator)
{
    AppendSign(out, d);
    out += QLatin1Char(d.digits[0]);
    if (d.count > 1) {
        out += separator;
        for (int k = 1; k < d.count; ++k)
            out += QLatin1Char(d.digits[k]);
    }
    out += u'E';
    out += QString::number(d.exponent - 1);
}

bool AppendSpecial(QString& out, double value)
{
    if (std::isnan(value)) {
        out = QStringLiteral("NAN");
        return true;
    }
    if (std::isinf(value)) {
        out = value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
        return true;
    }
    return false;
}

constexpr int kGeneralPrecision = 15;
constexpr int kMaxPrecision = 17;

}  // namespace

EConvertError::EConvertError(TNumber number, const QString& text)
    : std::runtime_error((number == TNumber::Integer ? "not an integer: " : "not a real number: ") +
                         text.toStdString()),
      number_(number), text_(text)
{}

QChar DecimalSeparator()
{
    const QString point = QLocale::system().decimalPoint();
    return point.isEmpty() ? QChar(u'.') : point.front();
}

std::int32_t StrToInt(const QString& text)
{
    std::int32_t value = 0;
    if (!ParseInt(text.utf16(), text.size(), value))
        ThrowInvalidInteger(text);
    return value;
}

std::int32_t StrToInt(const QByteArray& text)
{
    std::int32_t value = 0;
    if (!TryStrToInt(text, value))
        ThrowInvalidInteger(QString::fromLatin1(text));
    return value;
}

bool TryStrToInt(const QByteArray& text, std::int32_t& value) { return ParseInt(text.constData(), text.size(), value); }

bool TryStrToInt(const char* text, qsizetype size, std::int32_t& value) { return ParseInt(text, size, value); }

double StrToFloat(const QString& text, QChar separator)
{
    RealText real;
    if (!ValidateReal(text, separator, real))
        ThrowInvalidFloat(text);
    double value = 0;
    const char* first = real.chars.data();
    const char* last = first + real.chars.size();
    const auto result = std::from_chars(first, last, value);
    if (result.ec == std::errc::result_out_of_range) {
        if (real.magnitude > 0)
            ThrowInvalidFloat(text);        // beyond the largest double
        return real.negative ? -0.0 : 0.0;  // below the smallest one
    }
    if (result.ec != std::errc() || result.ptr != last)
        ThrowInvalidFloat(text);
    return value;
}

QString FloatToStrFixed(double value, int precision, int decimals, QChar separator)
{
    QString out;
    if (AppendSpecial(out, value))
        return out;
    precision = std::clamp(precision, 1, kMaxPrecision);
    decimals = std::max(decimals, 0);
    Decimal d = ToDecimal(value);
    // Rounded to `precision` significant digits and to `decimals` places, whichever
    // keeps fewer digits.
    RoundTo(d, std::min(precision, d.exponent + decimals));
    if (d.count > 0 && d.exponent > precision) {
        AppendExponentForm(out, d, separator);
        return out;
    }
    out.reserve(d.exponent + decimals + 3);
    AppendSign(out, d);
    if (d.exponent <= 0) {
        out += u'0';
    } else {
        for (int k = 0; k < d.exponent; ++k)
            out += QLatin1Char(DigitAt(d, k));
    }
    if (decimals > 0) {
        out += separator;
        for (int place = 1; place <= decimals; ++place)
            out += QLatin1Char(DigitAt(d, d.exponent + place - 1));
    }
    return out;
}

QString FloatToStrGeneral(double value, QChar separator)
{
    QString out;
    if (AppendSpecial(out, value))
        return out;
    Decimal d = ToDecimal(value);
    RoundTo(d, kGeneralPrecision);
    if (d.count == 0)
        return QStringLiteral("0");
    if (d.exponent > kGeneralPrecision || d.exponent < -3) {
        AppendExponentForm(out, d, separator);
        return out;
    }
    AppendSign(out, d);
    if (d.exponent <= 0) {
        out += u'0';
        out += separator;
        for (int k = d.exponent; k < 0; ++k)
            out += u'0';
        for (int k = 0; k < d.count; ++k)
            out += QLatin1Char(d.digits[k]);
        return out;
    }
    for (int k = 0; k < d.exponent; ++k)
        out += QLatin1Char(DigitAt(d, k));
    if (d.count > d.exponent) {
        out += separator;
        for (int k = d.exponent; k < d.count; ++k)
            out += QLatin1Char(d.digits[k]);
    }
    return out;
}

namespace {

// Writes the hex digits right-aligned into `buffer` and returns how many it used.
template <std::size_t N>
int HexDigits(std::int32_t value, std::array<char, N>& buffer)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    auto bits = static_cast<std::uint32_t>(value);
    int used = 0;
    do {
        buffer[N - 1 - used++] = kHex[bits & 0xF];
        bits >>= 4;
    } while (bits != 0);
    return used;
}

}  // namespace

QByteArray IntToHexBytes(std::int32_t value, int digits)
{
    std::array<char, 8> buffer;
    const int used = HexDigits(value, buffer);
    const int zeros = std::max(digits - used, 0);
    QByteArray out;
    out.reserve(zeros + used);
    out.append(zeros, '0');
    out.append(buffer.data() + buffer.size() - used, used);
    return out;
}

QString IntToHex(std::int32_t value, int digits) { return QString::fromLatin1(IntToHexBytes(value, digits)); }

}  // namespace platform
