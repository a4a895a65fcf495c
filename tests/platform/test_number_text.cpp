/*
 * Checks the conversions between numbers and text against exact results: strict reading of
 * integers and reals, and writing of reals and hexadecimal. Most tests are tables, where a
 * function ending in _data lists inputs with their expected outcome and the slot of the same name
 * runs once for each row. Refused input has to throw an EConvertError that carries the original
 * text, and a helper turns that error into one string so that kind and text are compared together.
 * Decimal separators are passed in explicitly, so the tables do not depend on the machine's
 * locale.
 */
#include "platform/NumberText.h"

#include <QLocale>
#include <QTest>

#include <cmath>
#include <limits>

using namespace platform;

namespace {

// The kind and the text of the EConvertError that `convert` throws; a null string when it
// does not throw.
template <typename Convert>
QString FailureMessage(Convert convert)
{
    // Only EConvertError is turned into text. Another exception type passes through to the test
    // runner instead of looking like a refusal.
    try {
        convert();
    } catch (const EConvertError& error) {
        // The prefix keeps the kinds apart, and it also keeps a refusal of empty text, "integer:
        // ", different from the null string that means nothing was thrown.
        return (error.Number() == EConvertError::TNumber::Integer ? QStringLiteral("integer: ")
                                                                  : QStringLiteral("real: ")) +
               error.Text();
    }
    return {};
}

QString IntegerMessage(const QString& text) { return QStringLiteral("integer: ") + text; }

QString FloatMessage(const QString& text) { return QStringLiteral("real: ") + text; }

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

}  // namespace

class TestNumberText : public QObject {
    Q_OBJECT

private slots:
    void strToInt_data();
    void strToInt();
    void strToIntMessageKeepsText();
    void tryStrToIntOnField();

    void strToFloat_data();
    void strToFloat();

    void floatToStrFixed_data();
    void floatToStrFixed();

    void floatToStrGeneral_data();
    void floatToStrGeneral();

    void intToHex_data();
    void intToHex();

    void decimalSeparatorIsSystemLocales();
    void convertErrorWhatIsUtf8();
};

// A blank, then a sign, then a prefix, then digits is the accepted order, each part before the
// digits being optional. In rows marked false the expected number is a filler that is not
// compared.
void TestNumberText::strToInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("expected");

    QTest::newRow("zero") << "0" << true << 0;
    QTest::newRow("decimal") << "123" << true << 123;
    QTest::newRow("leading blank") << " 7" << true << 7;
    QTest::newRow("leading blanks and minus") << "   -42" << true << -42;
    QTest::newRow("plus") << "+7" << true << 7;
    QTest::newRow("minus zero") << "-0" << true << 0;
    QTest::newRow("leading zeros") << "0005" << true << 5;
    // Twenty characters but a value of 12: the limit applies to the value, not to the length of
    // the text.
    QTest::newRow("many leading zeros") << "00000000000000000012" << true << 12;
    QTest::newRow("negative field") << "-0001" << true << -1;
    QTest::newRow("above 16 bits") << "70000" << true << 70000;
    QTest::newRow("max") << "2147483647" << true << 2147483647;
    // The negative side reaches one further than the positive. A parser that builds the positive
    // magnitude in 32 signed bits first would overflow at 2147483648 before it could apply the
    // minus.
    QTest::newRow("min") << "-2147483648" << true << std::numeric_limits<int>::min();
    QTest::newRow("dollar hex") << "$1F" << true << 31;
    QTest::newRow("dollar hex lower") << "$1f" << true << 31;
    QTest::newRow("x hex") << "x1F" << true << 31;
    QTest::newRow("X hex") << "X1F" << true << 31;
    QTest::newRow("0x hex") << "0x1F" << true << 31;
    QTest::newRow("0X hex") << "0X1f" << true << 31;
    QTest::newRow("negative hex") << "-$10" << true << -16;
    QTest::newRow("plus 0x hex") << " +0x10" << true << 16;
    QTest::newRow("hex max") << "$7FFFFFFF" << true << 2147483647;
    // The same asymmetry in hexadecimal: $80000000 is accepted with a minus and refused without
    // one further down.
    QTest::newRow("hex min") << "-$80000000" << true << std::numeric_limits<int>::min();
    QTest::newRow("hex leading zeros") << "$000000000010" << true << 16;

    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("blank only") << " " << false << 0;
    QTest::newRow("sign only") << "+" << false << 0;
    QTest::newRow("minus only") << "-" << false << 0;
    QTest::newRow("hex digit in decimal") << "0A" << false << 0;
    // Blanks are skipped only in front. StrToFloat differs here, as its table accepts them on both
    // sides.
    QTest::newRow("trailing blank") << "7 " << false << 0;
    QTest::newRow("inner blank") << "1 2" << false << 0;
    QTest::newRow("blank after sign") << "- 5" << false << 0;
    QTest::newRow("two signs") << "+-5" << false << 0;
    QTest::newRow("double minus") << "--5" << false << 0;
    QTest::newRow("tab is not a blank") << "\t7" << false << 0;
    QTest::newRow("leading carriage return") << "\r7" << false << 0;
    QTest::newRow("trailing carriage return") << "12345\r" << false << 0;
    QTest::newRow("decimal point") << "1.0" << false << 0;
    QTest::newRow("exponent") << "1e3" << false << 0;
    QTest::newRow("above max") << "2147483648" << false << 0;
    QTest::newRow("below min") << "-2147483649" << false << 0;
    // This exceeds even an unsigned 64-bit range, so a parser has to stop at the limit while it
    // collects digits; checking a wrapped sum afterwards could let it pass.
    QTest::newRow("far above max") << "99999999999999999999" << false << 0;
    QTest::newRow("hex above max") << "$80000000" << false << 0;
    // Hexadecimal is read as a signed magnitude, not as a bit pattern, so eight F digits do not
    // mean -1. IntToHex writes -1 as exactly this text, so negative values do not survive a round
    // trip.
    QTest::newRow("hex all ones") << "$FFFFFFFF" << false << 0;
    QTest::newRow("hex below min") << "-$80000001" << false << 0;
    QTest::newRow("dollar only") << "$" << false << 0;
    QTest::newRow("0x only") << "0x" << false << 0;
    QTest::newRow("x only") << "x" << false << 0;
    QTest::newRow("bad hex digit") << "$1G" << false << 0;
    QTest::newRow("blank after prefix") << "$ 1" << false << 0;
    QTest::newRow("sign after prefix") << "0x-1" << false << 0;
    QTest::newRow("two prefixes") << "$0x1" << false << 0;
}

void TestNumberText::strToInt()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, expected);
    // The rows of this table are plain ASCII, so Latin-1 loses nothing and both overloads get the
    // same text.
    const QByteArray bytes = text.toLatin1();

    // No row expects -12345, so a call that reports success without storing a result is noticed.
    // What the variable holds after a refusal is not checked.
    std::int32_t tried = -12345;
    QCOMPARE(TryStrToInt(bytes, tried), valid);
    if (valid) {
        QCOMPARE(tried, expected);
        QCOMPARE(StrToInt(text), expected);
        QCOMPARE(StrToInt(bytes), expected);
    } else {
        // The throwing overloads must refuse exactly what TryStrToInt refuses, and quote the text
        // unchanged, blanks and control characters included.
        QCOMPARE(FailureMessage([&] { StrToInt(text); }), IntegerMessage(text));
        QCOMPARE(FailureMessage([&] { StrToInt(bytes); }), IntegerMessage(text));
    }
}

void TestNumberText::strToIntMessageKeepsText()
{
    // Non-ASCII digits are not digits; the message quotes the text as given.
    const QString arabicDigits = QStringLiteral("\u0661\u0662");
    // These characters are digits to Unicode, so a check such as QChar::isDigit would let them
    // through.
    QCOMPARE(FailureMessage([&] { StrToInt(arabicDigits); }), IntegerMessage(arabicDigits));
    const QString cyrillic = QStringLiteral("12мм");
    // The valid start "12" must not be returned as a partial result, and the message must keep the
    // letters that caused the refusal.
    QCOMPARE(FailureMessage([&] { StrToInt(cyrillic); }), IntegerMessage(cyrillic));
    // Wire bytes are read as Latin-1 for the message.
    QCOMPARE(FailureMessage([] { StrToInt(QByteArray("12\xE9")); }), IntegerMessage(QStringLiteral("12\u00E9")));
}

void TestNumberText::tryStrToIntOnField()
{
    // Three records of seven bytes each: a mark, five characters and a carriage return. Their
    // fields therefore start at offsets 1, 8 and 15.
    const QByteArray frame("!12345\r!-0001\r!12a45\r");
    std::int32_t value = 0;
    QVERIFY(TryStrToInt(frame.constData() + 1, 5, value));
    QCOMPARE(value, 12345);
    // The minus takes one of the five places, so the field -0001 gives -1.
    QVERIFY(TryStrToInt(frame.constData() + 8, 5, value));
    QCOMPARE(value, -1);
    QVERIFY(!TryStrToInt(frame.constData() + 15, 5, value));
    // The size is the end of the field: the carriage return after it is not looked at,
    // and a field cut short still converts what it holds.
    QVERIFY(TryStrToInt(frame.constData() + 1, 2, value));
    QCOMPARE(value, 12);
    // Six bytes take in the carriage return, which is not a digit, so the whole field is refused.
    QVERIFY(!TryStrToInt(frame.constData() + 1, 6, value));
    // A size of zero is an empty field and fails like empty text, even though the pointer is
    // valid.
    QVERIFY(!TryStrToInt(frame.constData(), 0, value));
}

void TestNumberText::strToFloat_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("expected");

    const QChar comma(u',');
    const QChar point(u'.');
    // The separator is a parameter of each row, and only that character counts: "12.3" is valid
    // with a point and refused with a comma.
    QTest::newRow("comma") << "12,3" << comma << true << 12.3;
    QTest::newRow("point") << "12.3" << point << true << 12.3;
    QTest::newRow("integer") << "300" << comma << true << 300.0;
    QTest::newRow("blanks around") << "  -1,5  " << comma << true << -1.5;
    QTest::newRow("plus and separator first") << "+,5" << comma << true << 0.5;
    QTest::newRow("separator last") << "5." << point << true << 5.0;
    // A mantissa needs a digit or a separator, not necessarily a digit. A lone separator therefore
    // reads as zero, while "E5" further down, which has neither, is refused.
    QTest::newRow("separator alone") << "," << comma << true << 0.0;
    QTest::newRow("exponent") << "1,5E3" << comma << true << 1500.0;
    QTest::newRow("lower exponent negative") << "1.5e-3" << point << true << 1.5e-3;
    QTest::newRow("exponent plus") << "1E+2" << comma << true << 100.0;
    QTest::newRow("separator before exponent") << ",E2" << comma << true << 0.0;
    QTest::newRow("nearest double") << "0,1" << comma << true << 0.1;
    QTest::newRow("largest period") << "6553,5" << comma << true << 6553.5;
    QTest::newRow("many digits") << "3.14159265358979323846264338327950288" << point << true
                                 << 3.14159265358979323846264338327950288;
    // Leading zeros in the exponent do not count towards a limit: this is still 1 times 10 to the
    // power of 2.
    QTest::newRow("long exponent") << "1E0000000000000000000002" << comma << true << 100.0;
    // Too small and too large are treated differently: 1E-400 quietly becomes zero, while 1E400 in
    // the refused rows is an error.
    QTest::newRow("underflow gives zero") << "1E-400" << comma << true << 0.0;
    QTest::newRow("subnormal") << "1e-310" << point << true << 1e-310;

    QTest::newRow("point with comma") << "12.3" << comma << false << 0.0;
    QTest::newRow("comma with point") << "12,3" << point << false << 0.0;
    QTest::newRow("empty") << "" << comma << false << 0.0;
    QTest::newRow("blanks only") << "   " << comma << false << 0.0;
    QTest::newRow("sign only") << "-" << comma << false << 0.0;
    QTest::newRow("two separators") << "1,2,3" << comma << false << 0.0;
    QTest::newRow("inner blank") << "1 2" << comma << false << 0.0;
    QTest::newRow("two signs") << "--1" << comma << false << 0.0;
    QTest::newRow("tab is not a blank") << "1\t" << comma << false << 0.0;
    QTest::newRow("exponent without mantissa") << "E5" << comma << false << 0.0;
    QTest::newRow("sign then exponent") << "-E5" << comma << false << 0.0;
    QTest::newRow("exponent without digits") << "1E" << comma << false << 0.0;
    QTest::newRow("exponent sign without digits") << "1E+" << comma << false << 0.0;
    QTest::newRow("separator in exponent") << "1E2,5" << comma << false << 0.0;
    QTest::newRow("hex") << "$10" << comma << false << 0.0;
    QTest::newRow("0x") << "0x10" << point << false << 0.0;
    // The C library's strtod accepts inf, nan and 0x10, so handing the text straight to it would
    // break these rows.
    QTest::newRow("inf") << "inf" << point << false << 0.0;
    QTest::newRow("nan") << "nan" << point << false << 0.0;
    QTest::newRow("overflow") << "1E400" << comma << false << 0.0;
    QTest::newRow("unit after number") << "12,3мм" << comma << false << 0.0;
}

void TestNumberText::strToFloat()
{
    QFETCH(QString, text);
    QFETCH(QChar, separator);
    QFETCH(bool, valid);
    QFETCH(double, expected);

    // For refused rows the expected number is a filler; only the error and its text are compared.
    if (valid) {
        const double value = StrToFloat(text, separator);
        // Exact: the nearest double, not merely a close one.
        QVERIFY2(value == expected, qPrintable(QString::number(value, 'g', 17)));
    } else {
        QCOMPARE(FailureMessage([&] { StrToFloat(text, separator); }), FloatMessage(text));
    }
}

// Precision is the number of significant digits kept in all, decimals the number shown after the
// separator. Both can round: 1234.5 with precision 4 becomes 1235, and the one decimal is then
// filled with a zero, giving "1235,0".
void TestNumberText::floatToStrFixed_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("precision");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("comma");  // the expected text with "," as separator

    // Period texts: p / 10 with precision 4 and one decimal.
    QTest::newRow("period 0") << 0.0 << 4 << 1 << "0,0";
    QTest::newRow("period 5") << 0.5 << 4 << 1 << "0,5";
    QTest::newRow("period 123") << 12.3 << 4 << 1 << "12,3";
    QTest::newRow("period 9999") << 999.9 << 4 << 1 << "999,9";
    QTest::newRow("period 10000") << 1000.0 << 4 << 1 << "1000,0";
    QTest::newRow("period 12345 half up") << 1234.5 << 4 << 1 << "1235,0";
    QTest::newRow("period 12347") << 1234.7 << 4 << 1 << "1235,0";
    QTest::newRow("period largest") << 6553.5 << 4 << 1 << "6554,0";
    // Output period texts: p * n / 10 with precision 8 and one decimal.
    QTest::newRow("output period") << 246.9 << 8 << 1 << "246,9";
    QTest::newRow("output period whole") << 2469.0 << 8 << 1 << "2469,0";
    // The product is 16711425, which fits an int, and a tenth of it has exactly eight significant
    // digits, so precision 8 still shows the final 5.
    QTest::newRow("output period largest") << 65535 * 255 / 10.0 << 8 << 1 << "1671142,5";
    // Identification listing and stream label: precision 10.
    QTest::newRow("near limit") << 30.0 << 10 << 3 << "30,000";
    QTest::newRow("range") << 300.0 << 10 << 3 << "300,000";
    QTest::newRow("stream two decimals") << 50000 * 1000 / 50000.0 << 10 << 2 << "1000,00";
    QTest::newRow("stream three decimals") << 12345 * 50 / 50000.0 << 10 << 3 << "12,345";
    QTest::newRow("stream four decimals") << 12345 * 5 / 50000.0 << 10 << 4 << "1,2345";
    QTest::newRow("zeros added") << 74.07 << 10 << 4 << "74,0700";
    QTest::newRow("negative") << -12.3 << 10 << 2 << "-12,30";
    // Rounding: halves away from zero, on the double's decimal digits, and also to the
    // number of decimals.
    QTest::newRow("half to one digit") << 2.5 << 1 << 0 << "3";
    QTest::newRow("negative half") << -2.5 << 1 << 0 << "-3";
    QTest::newRow("half at a decimal") << 0.25 << 10 << 1 << "0,3";
    // The nearest double to 0.05 is slightly above it, so one decimal gives 0,1.
    QTest::newRow("0.05 lies above the half") << 0.05 << 4 << 1 << "0,1";
    // The double is slightly below 0.15, so one significant digit gives 0.1, and the second
    // decimal is filled with a zero.
    QTest::newRow("0.15 lies below the half") << 0.15 << 1 << 2 << "0,10";
    QTest::newRow("1.005 lies below the half") << 1.005 << 10 << 2 << "1,00";
    QTest::newRow("rounded by decimals") << 0.006 << 10 << 2 << "0,01";
    // No digit is left before the rounding place, yet the dropped 5 still has to carry into a new
    // leading 1.
    QTest::newRow("first digit dropped rounds up") << 0.5 << 10 << 0 << "1";
    QTest::newRow("below the last decimal") << 0.004 << 10 << 2 << "0,00";
    // The sign has to be decided after rounding: -0.04 at one decimal is zero and must not show as
    // "-0,0".
    QTest::newRow("no minus for a rounded zero") << -0.04 << 4 << 1 << "0,0";
    QTest::newRow("minus zero") << -0.0 << 4 << 1 << "0,0";
    QTest::newRow("tiny") << 1e-20 << 10 << 3 << "0,000";
    QTest::newRow("carry into new digit") << 99.96 << 4 << 1 << "100,0";
    // Four significant digits of 123.456 are 123.5; the second decimal lies past the precision and
    // becomes a zero, not the 6 of the value.
    QTest::newRow("digits past precision are zeros") << 123.456 << 4 << 2 << "123,50";
    QTest::newRow("no decimals") << 12.5 << 10 << 0 << "13";
    // More than `precision` digits before the separator: exponent notation.
    QTest::newRow("exponent") << 12345678901.0 << 10 << 3 << "1,23456789E10";
    QTest::newRow("negative exponent form") << -12345678901.0 << 10 << 3 << "-1,23456789E10";
    QTest::newRow("exponent with precision 4") << 123456.0 << 4 << 1 << "1,235E5";
    // The form is chosen after rounding: 9999.5 becomes 10000, five digits against a precision of
    // 4, so it turns to exponent notation. 9999.4 in the next row rounds to 9999 and stays fixed.
    QTest::newRow("exponent after rounding up") << 9999.5 << 4 << 1 << "1E4";
    QTest::newRow("exactly precision digits") << 9999.4 << 4 << 1 << "9999,0";
    QTest::newRow("huge") << 1e300 << 10 << 2 << "1E300";
    QTest::newRow("nan") << kNaN << 10 << 2 << "NAN";
    QTest::newRow("inf") << kInf << 10 << 2 << "INF";
    QTest::newRow("minus inf") << -kInf << 10 << 2 << "-INF";
}

void TestNumberText::floatToStrFixed()
{
    QFETCH(double, value);
    QFETCH(int, precision);
    QFETCH(int, decimals);
    QFETCH(QString, comma);

    QCOMPARE(FloatToStrFixed(value, precision, decimals, u','), comma);
    // The expected texts hold no thousands separators, so each comma in them is the decimal one
    // and can be replaced to get the text with a point.
    QCOMPARE(FloatToStrFixed(value, precision, decimals, u'.'), QString(comma).replace(u',', u'.'));
}

void TestNumberText::floatToStrGeneral_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("comma");  // the expected text with "," as separator

    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("minus zero") << -0.0 << "0";
    QTest::newRow("whole") << 300.0 << "300";
    QTest::newRow("full range") << 50000 * 300 / 50000.0 << "300";
    QTest::newRow("fraction") << 12345 * 300 / 50000.0 << "74,07";
    QTest::newRow("negative") << -74.07 << "-74,07";
    QTest::newRow("third") << 1.0 / 3 << "0,333333333333333";
    QTest::newRow("two thirds rounds up") << 2.0 / 3 << "0,666666666666667";
    // The sum is about 0.30000000000000004; the stray digit is the seventeenth, so it falls away
    // at 15.
    QTest::newRow("binary noise dropped") << 0.1 + 0.2 << "0,3";
    QTest::newRow("smallest fixed") << 0.0001 << "0,0001";
    QTest::newRow("small fixed") << 0.00012345 << "0,00012345";
    // Rounding to 15 digits lifts this to 0.0001 before the form is chosen, so it is written
    // plainly although the value itself lies below the limit.
    QTest::newRow("rounds up into fixed") << 0.00009999999999999995 << "0,0001";
    QTest::newRow("scientific small") << 0.00001 << "1E-5";
    QTest::newRow("scientific fraction") << 1.5e-5 << "1,5E-5";
    QTest::newRow("scientific negative") << -1.2345e-7 << "-1,2345E-7";
    QTest::newRow("fifteen digits") << 999999999999999.0 << "999999999999999";
    QTest::newRow("sixteen digits") << 1e15 << "1E15";
    // The same order at the upper end: 15 digits round this up to 1 followed by 15 zeros, which is
    // too long for the plain form.
    QTest::newRow("rounds up to sixteen digits") << 999999999999999.9 << "1E15";
    QTest::newRow("large") << 1e20 << "1E20";
    QTest::newRow("large rounded") << 123456789012345678.0 << "1,23456789012346E17";
    QTest::newRow("three digit exponent") << 1e100 << "1E100";
    // The smallest subnormal double is about 4.94065645841246544E-324, so the fifteenth digit
    // rounds up from 6 to 7. The literal 5e-324 merely selects that double.
    QTest::newRow("smallest double") << 5e-324 << "4,94065645841247E-324";
    QTest::newRow("nan") << kNaN << "NAN";
    QTest::newRow("inf") << kInf << "INF";
    QTest::newRow("minus inf") << -kInf << "-INF";
}

void TestNumberText::floatToStrGeneral()
{
    QFETCH(double, value);
    QFETCH(QString, comma);

    QCOMPARE(FloatToStrGeneral(value, u','), comma);
    QCOMPARE(FloatToStrGeneral(value, u'.'), QString(comma).replace(u',', u'.'));
}

// The digits argument is a minimum width: shorter values are filled with zeros and longer ones are
// not cut, so 256 at width 2 gives "100".
void TestNumberText::intToHex_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("expected");

    QTest::newRow("zero") << 0 << 2 << "00";
    QTest::newRow("zero no width") << 0 << 0 << "0";
    QTest::newRow("5") << 5 << 2 << "05";
    QTest::newRow("10") << 10 << 2 << "0A";
    QTest::newRow("255") << 255 << 2 << "FF";
    QTest::newRow("256") << 256 << 2 << "100";
    QTest::newRow("300") << 300 << 2 << "12C";
    QTest::newRow("wider") << 0xAB << 6 << "0000AB";
    QTest::newRow("max") << 0x7FFFFFFF << 2 << "7FFFFFFF";
    QTest::newRow("minus one") << -1 << 2 << "FFFFFFFF";
    QTest::newRow("min") << std::numeric_limits<int>::min() << 2 << "80000000";
    // A negative value is written as its 32-bit two's complement pattern. Extra width is filled
    // with zeros, not with F, so -2 at width 10 starts with "00".
    QTest::newRow("negative zero-filled") << -2 << 10 << "00FFFFFFFE";
}

void TestNumberText::intToHex()
{
    QFETCH(int, value);
    QFETCH(int, digits);
    QFETCH(QString, expected);

    QCOMPARE(IntToHex(value, digits), expected);
    QCOMPARE(IntToHexBytes(value, digits), expected.toLatin1());
}

void TestNumberText::decimalSeparatorIsSystemLocales()
{
    // Compared with the system locale, not with QLocale's default, which a program can replace
    // through setDefault.
    QCOMPARE(DecimalSeparator(), QLocale::system().decimalPoint().front());
}

void TestNumberText::convertErrorWhatIsUtf8()
{
    // Cyrillic text makes the encoding matter: Latin-1 could not hold it. Only the end of what()
    // is compared, so words in front of the text are free to change.
    const QString text = QStringLiteral("двенадцать");
    const EConvertError error(EConvertError::TNumber::Integer, text);
    QCOMPARE(error.Text(), text);
    QVERIFY(QString::fromUtf8(error.what()).endsWith(text));
}

QTEST_GUILESS_MAIN(TestNumberText)
#include "test_number_text.moc"
