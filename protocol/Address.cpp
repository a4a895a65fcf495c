/*
 * Reads an address as decimal or 0x-prefixed hexadecimal and formats it back; ParseAddress settles
 * the notation first and checks the range afterwards, so each refusal gets its own reason.
 */
#include "protocol/Address.h"

#include <algorithm>

namespace protocol {

namespace {

// Enough digits for any address and then some; longer numbers are out of range anyway.
constexpr qsizetype kMostDigits = 8;

bool IsDecimalDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool IsHexDigit(QChar c) { return IsDecimalDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

// The digits' value, or kLastAddress + 1 for one too long to be an address.
int DigitsValue(QStringView digits, int base)
{
    // Eight hexadecimal digits can still overflow int; toInt then gives 0, which is out of range
    // as well.
    if (digits.size() > kMostDigits)
        return kLastAddress + 1;
    return digits.toString().toInt(nullptr, base);
}

TParsedAddress InRange(int value)
{
    if (value < kFirstAddress || value > kLastAddress)
        return {TAddressProblem::OutOfRange, value};
    return {TAddressProblem::None, value};
}

}  // namespace

TParsedAddress ParseAddress(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {TAddressProblem::Empty, 0};
    const bool prefixed = trimmed.startsWith(u"0x", Qt::CaseInsensitive);
    const QStringView digits = prefixed ? trimmed.sliced(2) : trimmed;
    // A bare "0x" leaves no digits and counts as no number.
    const bool hex = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), IsHexDigit);
    if (!hex)
        return {TAddressProblem::NotANumber, 0};
    if (prefixed)
        return InRange(DigitsValue(digits, 16));
    if (std::all_of(digits.begin(), digits.end(), IsDecimalDigit))
        return InRange(DigitsValue(digits, 10));
    const int value = DigitsValue(digits, 16);
    // Without the prefix, "0A" is reported as NotDecimal with 10, while "1F4" would be 500 and is
    // refused as no number.
    if (value < kFirstAddress || value > kLastAddress)
        return {TAddressProblem::NotANumber, 0};
    return {TAddressProblem::NotDecimal, value};
}

QString HexAddress(int address)
{
    // 10 becomes "A", then "0A"; the prefix stays outside toUpper so that its x remains
    // lower-case.
    return QStringLiteral("0x") + QString::number(address, 16).toUpper().rightJustified(2, u'0');
}

QString DisplayAddress(int address) { return QStringLiteral("%1 (%2)").arg(address).arg(HexAddress(address)); }

}  // namespace protocol
