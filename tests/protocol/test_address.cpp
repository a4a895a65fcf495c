// Addresses as a person writes them, through the one parser that the command line and the
// traffic log's filter share, and as the tool names them.

#include "protocol/Address.h"

#include <QTest>

using namespace protocol;

// Feeds typed address texts to ParseAddress and checks the problem it reports and the number it
// yields, then checks that the tool's own spellings of an address parse back to the same number.
// Both tests are table-driven: a _data function fills the rows and the function of the same name
// runs once for each. The metatype declaration lets the problem enum travel in a table column.
Q_DECLARE_METATYPE(TAddressProblem)

class TestAddress : public QObject {
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<TAddressProblem>("problem");
        QTest::addColumn<int>("address");  // with NotDecimal: what the digits mean in hexadecimal
        using P = TAddressProblem;
        QTest::newRow("decimal as the window lists it") << "10" << P::None << 10;
        QTest::newRow("0x and hexadecimal: the same sensor") << "0x0A" << P::None << 10;
        QTest::newRow("0X, lower-case digits") << "0Xff" << P::None << 255;
        QTest::newRow("0x and one digit") << "0x5" << P::None << 5;
        // A leading zero selects no other base: 010 is ten, neither octal 8 nor hexadecimal 16.
        QTest::newRow("leading zero is still decimal") << "010" << P::None << 10;
        QTest::newRow("blanks around") << " 7 " << P::None << 7;
        QTest::newRow("first address") << "1" << P::None << 1;
        QTest::newRow("last address") << "255" << P::None << 255;
        // Refused, yet the address is still 10, the hexadecimal reading of 0A, so a caller can
        // suggest what was meant.
        QTest::newRow("bare hexadecimal refused, both ways named") << "0A" << P::NotDecimal << 10;
        QTest::newRow("bare FF refused") << "FF" << P::NotDecimal << 255;
        // Hexadecimal ABC is 2748, above the last address 255, so there is no reading to suggest
        // and the text counts as no number.
        QTest::newRow("bare hexadecimal beyond an address") << "ABC" << P::NotANumber << 0;
        QTest::newRow("empty") << "" << P::Empty << 0;
        QTest::newRow("blanks only") << "  " << P::Empty << 0;
        QTest::newRow("0x alone") << "0x" << P::NotANumber << 0;
        QTest::newRow("sign") << "-5" << P::NotANumber << 0;
        QTest::newRow("Pascal's $ is the selector's, not a person's") << "$0A" << P::NotANumber << 0;
        QTest::newRow("letters") << "G1" << P::NotANumber << 0;
        QTest::newRow("zero") << "0" << P::OutOfRange << 0;
        QTest::newRow("0x00") << "0x00" << P::OutOfRange << 0;
        QTest::newRow("256") << "256" << P::OutOfRange << 256;
        QTest::newRow("0x100") << "0x100" << P::OutOfRange << 256;
        // Twelve digits exceed a 32-bit int, so the parser must report the range without
        // overflowing on the way.
        QTest::newRow("far too long") << "123456789012" << P::OutOfRange << 256;
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(TAddressProblem, problem);
        QFETCH(int, address);
        const TParsedAddress parsed = ParseAddress(text);
        QCOMPARE(parsed.problem, problem);
        QCOMPARE(parsed.Valid(), problem == TAddressProblem::None);
        // For the other problems the address column is not compared; the 256 in those rows is
        // informative only.
        if (problem == TAddressProblem::None || problem == TAddressProblem::NotDecimal)
            QCOMPARE(parsed.address, address);
    }

    void namedBothWays_data()
    {
        QTest::addColumn<int>("address");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << 1 << "1 (0x01)";
        QTest::newRow("10") << 10 << "10 (0x0A)";
        QTest::newRow("255") << 255 << "255 (0xFF)";
    }
    void namedBothWays()
    {
        QFETCH(int, address);
        QFETCH(QString, text);
        QCOMPARE(DisplayAddress(address), text);
        // What the tool writes, a person can type back.
        QCOMPARE(ParseAddress(HexAddress(address)).address, address);
        // The decimal and the hexadecimal spelling must both lead back to the same address, for
        // example 10 and 0x0A.
        QCOMPARE(ParseAddress(QString::number(address)).address, address);
    }
};

QTEST_APPLESS_MAIN(TestAddress)
#include "test_address.moc"
