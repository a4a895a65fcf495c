// The parameter file: what it says, that nothing is lost from registers to file and back,
// and that a file with anything wrong in it is refused with the key and what it may hold.
// The bus plan, on the same conventions, likewise.

#include "operations/BusPlan.h"
#include "operations/ParameterFile.h"
#include "platform/NumberText.h"
#include "protocol/Device.h"

#include <QDir>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace operations;

using json::TAllowed;
using json::TFileErrorKind;
using regmap::TRegisters;

namespace {

// "06=39 07=30": register bytes over a set in which every table code is valid.
TRegisters Registers(const QString& overrides)
{
    // Value initialisation leaves the other registers at zero. These three get a code that their
    // tables hold: address 5, speed code 05 (115200 baud) and averaging 1. A test that adds
    // nothing therefore still starts from a set that makes a valid file.
    TRegisters registers{};
    regmap::SetRegisterByte(registers, 0x01, 0x05);
    regmap::SetRegisterByte(registers, 0x05, 0x05);
    regmap::SetRegisterByte(registers, 0x0C, 0x01);
    // Skipping empty parts lets "" mean the base set alone, as several tests ask for it. Overrides
    // come after the base values, so "01=07" replaces address 5 with 7.
    for (const QString& item : overrides.split(' ', Qt::SkipEmptyParts)) {
        const QStringList pair = item.split('=');
        // Both halves are hexadecimal: "06=39" puts 0x39 in register 0x06. The conversions carry
        // no success flag, so a misspelt byte in a test row would silently become 0.
        regmap::SetRegisterByte(registers, std::uint8_t(pair[0].toInt(nullptr, 16)),
                                std::uint8_t(pair[1].toInt(nullptr, 16)));
    }
    return registers;
}

// The address and speed agree with the base set of Registers(). The Cyrillic model checks that
// text outside ASCII survives the file, the near limit that a fraction does, and the UTC time
// gives the "Z" ending that fileSaysWhatAPersonReads expects.
paramfile::TSensorOrigin Origin()
{
    paramfile::TSensorOrigin sensor;
    sensor.address = 5;
    sensor.baud = 115200;
    sensor.model = QStringLiteral("ЛДС-300 A");
    sensor.nearLimit = 30.5;
    sensor.range = 300;
    sensor.serialNumber = 1234567;
    sensor.readAt = QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30), Qt::UTC);
    return sensor;
}

// Goes through the written text rather than building an object by hand, so the tests that damage
// one key start from exactly what the program writes.
QJsonObject Json(const TRegisters& registers)
{
    return QJsonDocument::fromJson(paramfile::WriteText(paramfile::FromSensor(Origin(), registers))).object();
}

// Sets or removes the value at a dotted key ("parameters.MeasurePeriod").
void Change(QJsonObject& object, const QStringList& path, const QJsonValue& value)
{
    // The last step of the path: an undefined value stands for removal, which is how the data rows
    // ask for a missing key.
    if (path.size() == 1) {
        if (value.isUndefined())
            object.remove(path[0]);
        else
            object[path[0]] = value;
        return;
    }
    // toObject() gives a copy, so the changed inner object has to be stored back under its key;
    // without that the change would be lost. For "parameters.MeasurePeriod" the first call copies
    // "parameters", the second sets the period in the copy, and the first puts the copy back.
    QJsonObject inner = object[path[0]].toObject();
    Change(inner, path.mid(1), value);
    object[path[0]] = inner;
}

// Dereferenced without a check, so the name must be one that the parameter table holds.
const regmap::TParameter& Row(const char* name) { return *regmap::ParameterNamed(name); }

// `node` with the value at a dotted path set or removed; a number in the path is an index.
QJsonValue Changed(const QJsonValue& node, const QStringList& path, const QJsonValue& value)
{
    // The path is used up, so the new value takes the place of the node itself. This is how
    // "positions.1" replaces a whole position with the number 5.
    if (path.isEmpty())
        return value;
    // Unlike Change, this walks through arrays too, which a bus plan needs. For
    // "positions.0.address" the root is an object, "positions" an array, "0" its index and
    // "address" a key of the object there. The index must exist in the array.
    if (node.isArray()) {
        QJsonArray array = node.toArray();
        const int index = path[0].toInt();
        array[index] = Changed(array[index], path.mid(1), value);
        return array;
    }
    QJsonObject object = node.toObject();
    // Removal is handled here, one step before the end, because only the enclosing object can drop
    // a key; by the time the path is empty there is only a value to return.
    if (path.size() == 1 && value.isUndefined())
        object.remove(path[0]);
    else
        object[path[0]] = Changed(object[path[0]], path.mid(1), value);
    return object;
}

// One position has everything filled in and the other has no parameter file and no commissioning
// record, so one round trip covers both the present and the null forms. The negative number in the
// record shows that its sign is kept. Addresses 0x0A and 0xFF are 10 and 255, the latter the
// highest allowed.
busplan::TBusPlan Plan()
{
    busplan::TBusPlan plan;
    plan.baud = 19200;
    plan.positions.push_back({0x0A, QStringLiteral("Шкаф 1"), QStringLiteral("first.json"),
                              busplan::TCommissioned{-7, QStringLiteral("ЛДС-300 A"),
                                                     QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30), Qt::UTC)}});
    plan.positions.push_back({0xFF, QStringLiteral("last"), QString(), std::nullopt});
    return plan;
}

// What the refusal says: the kind, the key and what the key may hold.
struct TRefusal {
    // Stays -1 when nothing was thrown, which lets a test tell a file that was taken from one that
    // was refused. Otherwise it holds the error kind as an int, like the "kind" column it is
    // compared with.
    int kind = -1;
    QString key;
    QString allowed;  // "minimum..maximum", the choices joined with ", ", or empty
};

// Runs the given read and turns its refusal into plain values to compare. Only EFileError is
// caught, so an exception of another type still escapes and fails the test instead of passing for
// a refusal.
template <typename TRead>
TRefusal RefusalOf(TRead read)
{
    try {
        read();
    } catch (const json::EFileError& failure) {
        const json::TFileError& error = failure.Error();
        QString allowed;
        // Twelve significant digits write the limits in full: the default six would turn
        // -2147483648 into -2.14748e+09, while 6553.5 still comes out without trailing zeros.
        if (error.allowed.kind == TAllowed::TKind::Range)
            allowed = QString::number(error.allowed.minimum, 'g', 12) + ".." +
                      QString::number(error.allowed.maximum, 'g', 12);
        else if (error.allowed.kind == TAllowed::TKind::Choice)
            allowed = error.allowed.choices.join(", ");
        return {int(error.kind), error.key, allowed};
    }
    return {};
}

}  // namespace

// The tests share no members; each builds its own registers, plans and temporary folder, so they
// can run in any order or alone. The data-driven ones pair a "_data" slot, which fills the rows,
// with the slot of the same name that runs once for each row.
class TestParameterFile : public QObject {
    Q_OBJECT

private slots:
    // Each row is a list of overrides for Registers(), chosen for the places where a conversion to
    // a readable value and back could lose a bit.
    void roundTripKeepsEveryByte_data()
    {
        QTest::addColumn<QString>("registers");
        QTest::newRow("lowest of every row") << "01=01 05=01 0C=01";
        // The tables end at 0x05 for the speed, at 0x20 (32) for averaging and at 0x22 for the two
        // outputs, and on/off registers hold 01; a higher byte there would be a code outside its
        // table, which is another test's case.
        QTest::newRow("highest of every row") << "01=FF 02=01 03=01 05=05 06=FF 07=FF 08=FF 09=FF 0A=FF 0C=20 0E=01 "
                                                 "0F=FF 11=FF 12=FF 13=FF 14=FF 15=22 16=FF 17=FF 18=FF 19=FF 1A=FF "
                                                 "1B=FF 1C=FF 1D=FF";
        // Register 07 is the high byte: 0x3039 is 12345 tenths, or 1234.5 ms. Losing the fraction
        // would bring back 12340 tenths.
        QTest::newRow("period above 1000 ms keeps its tenth") << "06=39 07=30 08=02";
        QTest::newRow("period of one tenth") << "06=01";
        // 0.3 has no exact binary form, so the way back to a count must round to 3 and not cut
        // down to 2.
        QTest::newRow("period of three tenths") << "06=03";
        // The low digit belongs to the first output and the high digit to the second, so 21 and 02
        // would both show a swap of the two.
        QTest::newRow("discrete outputs in their places") << "15=21";
        QTest::newRow("second output off, first on-initial-1") << "15=02";
        QTest::newRow("registers never written kept as read") << "04=AB 0B=CD 0D=EF";
        // With a zero low byte, 1D=80 makes 0x8000 (32768) and 0A=01 makes 0x0100 (256). A mix-up
        // of the bytes, or a sign taken from the top bit, would show here.
        QTest::newRow("pair high byte only") << "1C=00 1D=80 09=00 0A=01";
        QTest::newRow("every other speed and averaging") << "05=03 0C=10";
    }
    void roundTripKeepsEveryByte()
    {
        QFETCH(QString, registers);
        const TRegisters read = Registers(registers);
        const paramfile::TParameterFile file = paramfile::FromSensor(Origin(), read);

        // The comparison covers the whole file: origin, raw registers and the parameters worked
        // out from them.
        const paramfile::TParameterFile back = paramfile::ReadText(paramfile::WriteText(file));
        QCOMPARE(back, file);
        // The page the window fills from a file writes the same bytes, on either separator.
        for (const QChar separator : {QChar('.'), QChar(',')}) {
            // The page holds its numbers as text, so the period is "1234.5" or "1234,5" by the
            // separator. The same separator must be given to all three calls, and the page must
            // pass the check before it is turned back into registers.
            const TParameterPage page = regmap::PageFromRegisters(back.parameters, separator);
            QVERIFY(!regmap::CheckParameterPage(page, separator));
            QCOMPARE(regmap::RegistersFromPage(page, separator), read);
        }
        for (const regmap::TParameter* row : paramfile::NamedRows())
            QVERIFY2(paramfile::CarriesExactly(*row, read), row->name);
    }

    void fileSaysWhatAPersonReads()
    {
        // The overrides give each kind of value something to show: a switch, a byte, a pair, a
        // table code and the split output mode. Analog output is left out, so it must read "off".
        const QJsonObject json = Json(Registers("02=01 06=39 07=30 08=02 09=E8 0A=03 0C=10 15=21 0F=32"));
        QCOMPARE(json["format"].toString(), QString("distance-sensor-parameters"));
        QCOMPARE(json["version"].toInt(), 1);
        const QJsonObject p = json["parameters"].toObject();
        // Eighteen counts OutputPeriod, which the file shows although it is worked out and not
        // written; the comparison test below finds seventeen rows for the same reason.
        QCOMPARE(p.size(), 18);
        QCOMPARE(p["NetworkAddress"].toDouble(), 5.0);
        QCOMPARE(p["PowerUpState"].toString(), QString("on"));
        QCOMPARE(p["AnalogOutputEnabled"].toString(), QString("off"));
        QCOMPARE(p["UartSpeedCode"].toDouble(), 115200.0);
        // 0x3039 is 12345 tenths, so 1234.5 ms. The output period follows from it and register 08:
        // 1234.5 × 2 = 2469.
        QCOMPARE(p["MeasurePeriod"].toDouble(), 1234.5);
        QCOMPARE(p["OutputPeriod"].toDouble(), 2469.0);
        // 09=E8 and 0A=03 make 0x03E8, which is 1000.
        QCOMPARE(p["MaxNoResultTime"].toDouble(), 1000.0);
        QCOMPARE(p["AveragingCount"].toDouble(), 16.0);
        QCOMPARE(p["LaserBrightness"].toDouble(), 50.0);
        // Register 15 holds 21: the low digit 1 is "on-initial-0" for the first output, and the
        // high digit 2 is "on-initial-1" for the second.
        QCOMPARE(p["DiscreteOutputMode"].toObject()["first"].toString(), QString("on-initial-0"));
        QCOMPARE(p["DiscreteOutputMode"].toObject()["second"].toString(), QString("on-initial-1"));
        // Raw registers are written as two hexadecimal digits, so "30" is 0x30 and not thirty,
        // while the parameters above them are in decimal.
        QCOMPARE(json["registers"].toObject()["07"].toString(), QString("30"));
        QCOMPARE(json["registers"].toObject().size(), int(regmap::kRegisterNumbers.size()));
        QCOMPARE(json["sensor"].toObject()["readAt"].toString(), QString("2024-05-01T10:20:30Z"));
        QCOMPARE(json["sensor"].toObject()["model"].toString(), QStringLiteral("ЛДС-300 A"));
    }

    // A code outside a row's table: the file says what a write of the page sends, the
    // registers keep what was read, and a person is shown the code.
    void codeOutsideItsTableIsWhatTheWindowWouldWrite()
    {
        // Each of the four overrides lies outside its table: on/off takes 00 or 01, the speed has
        // no code 00, 3 is no averaging count, and 3 is no output mode in either digit.
        const TRegisters read = Registers("02=02 05=00 0C=03 15=33");
        const paramfile::TParameterFile back =
            paramfile::ReadText(paramfile::WriteText(paramfile::FromSensor(Origin(), read)));
        // The two parts of the file part ways here: the raw registers still hold the strange
        // codes, while the parameters hold what the page turns them into. For the speed, 00 read
        // becomes 02 to write.
        QCOMPARE(back.registers, read);
        QCOMPARE(back.parameters, regmap::RegistersFromPage(regmap::PageFromRegisters(read, '.'), '.'));
        QCOMPARE(int(regmap::RegisterByte(back.parameters, 0x05)), 0x02);
        for (const char* name : {"PowerUpState", "UartSpeedCode", "AveragingCount", "DiscreteOutputMode"})
            QVERIFY2(!paramfile::CarriesExactly(Row(name), read), name);
        // The person sees the raw code and not the replacement, so a value the sensor holds
        // outside the table does not pass for an ordinary speed.
        QCOMPARE(paramfile::ValueText(Row("UartSpeedCode"), read, '.'), QString("code 00"));
        QCOMPARE(paramfile::ValueText(Row("MeasurePeriod"), Registers("06=39 07=30"), ','), QString("1234,5"));
    }

    void badFileIsRefusedNamingTheKey_data()
    {
        // A row either changes one key of a good file or, with an empty key, gives the whole text.
        // The last three columns are what the refusal must say.
        QTest::addColumn<QString>("key");  // changed; empty: the text below replaces the file
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("allowed");  // "minimum..maximum" or the choices, ", "

        const auto bad = [](const char* row, const char* key, QJsonValue value, TFileErrorKind kind, const char* named,
                            const char* allowed) {
            QTest::newRow(row) << key << value << int(kind) << named << allowed;
        };
        // QJsonValue's undefined state can't be mistaken for a value such as null or "", so it
        // serves as the order to remove the key.
        const QJsonValue remove(QJsonValue::Undefined);
        using K = TFileErrorKind;
        bad("another format", "format", "other", K::BadValue, "format", "\"distance-sensor-parameters\"");
        bad("version 2", "version", 2, K::BadValue, "version", "1");
        bad("no parameters", "parameters", remove, K::MissingKey, "parameters", "");
        bad("a key of its own", "comment", "x", K::UnknownKey, "comment", "");
        bad("period missing", "parameters.MeasurePeriod", remove, K::MissingKey, "parameters.MeasurePeriod", "");
        bad("period misspelt", "parameters.MeasurPeriod", 5, K::UnknownKey, "parameters.MeasurPeriod", "");
        // Just under the lowest address. The rows after it try a wrong type and a fraction, and
        // expect the same range to be told, so the reader of the message learns what is allowed
        // whichever way the value was wrong.
        bad("address 0", "parameters.NetworkAddress", 0, K::BadValue, "parameters.NetworkAddress", "1..255");
        bad("address as text", "parameters.NetworkAddress", "5", K::BadValue, "parameters.NetworkAddress", "1..255");
        bad("address with a fraction", "parameters.NetworkAddress", 5.5, K::BadValue, "parameters.NetworkAddress",
            "1..255");
        // 6553.6 ms would be 65536 tenths, one more than two bytes hold; 6553.5 is 65535 and is
        // the top of the range.
        bad("period count above 65535", "parameters.MeasurePeriod", 6553.6, K::BadValue, "parameters.MeasurePeriod",
            "0..6553.5");
        // Inside the range, yet 12.34 ms is 123.4 tenths, which no count can hold. It must be
        // refused and not rounded.
        bad("period in hundredths", "parameters.MeasurePeriod", 12.34, K::BadValue, "parameters.MeasurePeriod",
            "0..6553.5");
        bad("negative time", "parameters.MaxNoResultTime", -1, K::BadValue, "parameters.MaxNoResultTime", "0..65535");
        bad("time above the pair", "parameters.MaxNoResultTime", 65536, K::BadValue, "parameters.MaxNoResultTime",
            "0..65535");
        bad("brightness above 255", "parameters.LaserBrightness", 256, K::BadValue, "parameters.LaserBrightness",
            "0..255");
        bad("speed not in the table", "parameters.UartSpeedCode", 14400, K::BadValue, "parameters.UartSpeedCode",
            "9600, 19200, 38400, 57600, 115200");
        bad("averaging not in the table", "parameters.AveragingCount", 3, K::BadValue, "parameters.AveragingCount",
            "1, 2, 4, 8, 16, 32");
        // A JSON true is not taken for "on"; only the two texts are.
        bad("on/off as a boolean", "parameters.PowerUpState", true, K::BadValue, "parameters.PowerUpState",
            "\"off\", \"on\"");
        bad("second output unknown", "parameters.DiscreteOutputMode.second", "on", K::BadValue,
            "parameters.DiscreteOutputMode.second", "\"off\", \"on-initial-0\", \"on-initial-1\"");
        // A refused register names its key but no range, hence the empty last column.
        bad("register of one digit", "registers.05", "5", K::BadValue, "registers.05", "");
        bad("register not hex", "registers.0F", "0G", K::BadValue, "registers.0F", "");
        bad("register missing", "registers.1D", remove, K::MissingKey, "registers.1D", "");
        bad("time not ISO 8601", "sensor.readAt", "yesterday", K::BadValue, "sensor.readAt", "");
        bad("sensor as a number", "sensor", 5, K::BadValue, "sensor", "");
        bad("not JSON", "", "{\"format\":", K::NotJson, "", "");
        bad("a JSON array", "", "[]", K::NotObject, "", "");
        // Only ASCII digits are hexadecimal digits.
        bad("register in full-width digits", "registers.05", QStringLiteral("\uFF10\uFF15"), K::BadValue,
            "registers.05", "");
        bad("register in Arabic-Indic digits", "registers.05", QStringLiteral("\u0660\u0665"), K::BadValue,
            "registers.05", "");
        // The text is two characters long, so a check of the length alone would let it through;
        // the mark itself must be refused as no digit.
        bad("register after a byte order mark", "registers.05", QStringLiteral("\uFEFF5"), K::BadValue, "registers.05",
            "");
        // The sensor block as strictly as the rest.
        bad("sensor at address 0", "sensor.address", 0, K::BadValue, "sensor.address", "1..255");
        bad("sensor at a speed of none", "sensor.baud", 65535, K::BadValue, "sensor.baud",
            "9600, 19200, 38400, 57600, 115200");
        bad("negative range", "sensor.range", -300, K::BadValue, "sensor.range", "");
        bad("near limit 0", "sensor.nearLimit", 0, K::BadValue, "sensor.nearLimit", "");
        bad("near limit as text", "sensor.nearLimit", "30", K::BadValue, "sensor.nearLimit", "");
        // The limit is seven digits: 9999999 is the highest, and 12345678 has one digit more.
        bad("serial number of eight digits", "sensor.serialNumber", 12345678, K::BadValue, "sensor.serialNumber",
            "0..9999999");
        bad("negative serial number", "sensor.serialNumber", -1, K::BadValue, "sensor.serialNumber", "0..9999999");
        // A key given twice: the parser would keep the last.
        const QString text = QString::fromUtf8(QJsonDocument(Json(Registers(""))).toJson());
        // A QJsonObject holds a key once, so a repeat can only be made in the text. The search
        // relies on the indented form, which puts a blank after the colon. The junk comes first
        // and the good value last, so a check made only on the parsed object would find nothing
        // wrong. QString(text) is a copy, because replace and insert change the string they are
        // called on.
        bad("a parameter twice", "",
            QString(text).replace("\"LaserBrightness\": ", "\"LaserBrightness\": \"junk\", "
                                                           "\"LaserBrightness\": "),
            K::RepeatedKey, "parameters.LaserBrightness", "");
        // Position 1 is just after the opening brace, so the false format comes before the real
        // one.
        bad("the format twice", "", QString(text).insert(1, "\"format\": \"x\","), K::RepeatedKey, "format", "");
        // The escapes spell "05", so the repeat shows only if keys are compared after unescaping,
        // and the refusal must name the key in its plain form.
        bad("a register twice, one escaped", "",
            QString(text).replace("\"registers\": {", "\"registers\": {\"\\u0030\\u0035\": \"05\","), K::RepeatedKey,
            "registers.05", "");
    }
    void badFileIsRefusedNamingTheKey()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(int, kind);
        QFETCH(QString, named);
        QFETCH(QString, allowed);

        // Used only when the key is empty. For a value that isn't text toString() gives an empty
        // string, but such rows have a key and replace the text below.
        QByteArray text = value.toString().toUtf8();
        if (!key.isEmpty()) {
            QJsonObject json = Json(Registers(""));
            // A misspelling leaves the right key out as well, so the good one is removed first.
            // The file then has a missing key and an unknown one, and the row expects the unknown
            // one to be named, since that shows the person the slip.
            if (key == "parameters.MeasurPeriod")
                Change(json, {"parameters", "MeasurePeriod"}, QJsonValue(QJsonValue::Undefined));
            Change(json, key.split('.'), value);
            text = QJsonDocument(json).toJson();
        }
        const TRefusal refusal = RefusalOf([&] { paramfile::ReadText(text); });
        // Checked before the kinds are compared, so a bad file that loads fails with a clear
        // message and not as -1 against a number.
        QVERIFY2(refusal.kind >= 0, "the file was taken");
        QCOMPARE(refusal.kind, kind);
        QCOMPARE(refusal.key, named);
        QCOMPARE(refusal.allowed, allowed);
    }

    void busPlanKeepsEverything()
    {
        const QByteArray text = busplan::WriteText(Plan());
        // Reading back must give an equal plan; the lines below then look at the text itself,
        // since a writer and reader that are wrong in the same way would still agree.
        QCOMPARE(busplan::ReadText(text), Plan());
        const QJsonObject json = QJsonDocument::fromJson(text).object();
        QCOMPARE(json["format"].toString(), QString("distance-sensor-bus-plan"));
        const QJsonArray positions = json["positions"].toArray();
        // Addresses are numbers, as the window shows them.
        QCOMPARE(positions[0].toObject()["address"], QJsonValue(10));
        QCOMPARE(positions[0].toObject()["commissioned"].toObject()["at"].toString(), QString("2024-05-01T10:20:30Z"));
        QCOMPARE(positions[1].toObject()["address"], QJsonValue(255));
        // No parameter file and no record are written as null: the keys stay in the file. The port
        // differs, as its key is left out.
        QVERIFY(positions[1].toObject()["parameters"].isNull());
        QVERIFY(positions[1].toObject()["commissioned"].isNull());
        QVERIFY(!json.contains("port"));  // a plan need not say its port

        busplan::TBusPlan onPort = Plan();
        onPort.port = QStringLiteral("rfc2217://10.0.0.5:4001");
        QCOMPARE(busplan::ReadText(busplan::WriteText(onPort)), onPort);
    }

    // A plan written when addresses were two hexadecimal digits loads as it was meant.
    void busPlanOfHexadecimalTextsStillLoads()
    {
        QJsonObject root = QJsonDocument::fromJson(busplan::WriteText(Plan())).object();
        // Array, position and root are each a copy, so the change is stored back at all three
        // levels before the text is made.
        QJsonArray positions = root["positions"].toArray();
        for (const auto& [index, text] : {std::pair{0, "0A"}, {1, "FF"}}) {
            QJsonObject position = positions[index].toObject();
            position["address"] = text;
            positions[index] = position;
        }
        root["positions"] = positions;
        QCOMPARE(busplan::ReadText(QJsonDocument(root).toJson()), Plan());
    }

    void badBusPlanIsRefusedNamingTheKey_data()
    {
        QTest::addColumn<QString>("key");  // changed, dotted, positions by index
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("allowed");

        const auto bad = [](const char* row, const char* key, QJsonValue value, TFileErrorKind kind, const char* named,
                            const char* allowed) {
            QTest::newRow(row) << key << value << int(kind) << named << allowed;
        };
        const QJsonValue remove(QJsonValue::Undefined);
        using K = TFileErrorKind;
        bad("a parameter file's format", "format", "distance-sensor-parameters", K::BadValue, "format",
            "\"distance-sensor-bus-plan\"");
        bad("port as a number", "port", 1, K::BadValue, "port", "");
        bad("baud not a speed", "baud", 14400, K::BadValue, "baud", "9600, 19200, 38400, 57600, 115200");
        bad("positions as an object", "positions", QJsonObject{}, K::BadValue, "positions", "");
        bad("position as a number", "positions.1", 5, K::BadValue, "positions[1]", "");
        // Address texts must be two hexadecimal digits, so "A" is refused though "0A" loads. The
        // range told is the decimal one, the form the program writes now. Note that the changed
        // key is dotted while the refusal names positions by index in brackets.
        bad("address of one digit", "positions.0.address", "A", K::BadValue, "positions[0].address", "1..255");
        bad("address 00", "positions.0.address", "00", K::BadValue, "positions[0].address", "1..255");
        bad("address with a blank", "positions.0.address", " A", K::BadValue, "positions[0].address", "1..255");
        bad("address 0", "positions.0.address", 0, K::BadValue, "positions[0].address", "1..255");
        bad("address 256", "positions.0.address", 256, K::BadValue, "positions[0].address", "1..255");
        bad("address with a fraction", "positions.0.address", 10.5, K::BadValue, "positions[0].address", "1..255");
        bad("address in decimal text", "positions.0.address", "10.0", K::BadValue, "positions[0].address", "1..255");
        bad("label as a number", "positions.0.label", 1, K::BadValue, "positions[0].label", "");
        bad("label missing", "positions.1.label", remove, K::MissingKey, "positions[1].label", "");
        bad("a key of its own", "positions.1.comment", "x", K::UnknownKey, "positions[1].comment", "");
        bad("commissioned as a text", "positions.0.commissioned", "yes", K::BadValue, "positions[0].commissioned", "");
        // Here the range is that of a 32-bit signed integer, wider than the 0..9999999 of a
        // parameter file's sensor block.
        bad("serial number with a fraction", "positions.0.commissioned.serialNumber", 1.5, K::BadValue,
            "positions[0].commissioned.serialNumber", "-2147483648..2147483647");
        bad("time not ISO 8601", "positions.0.commissioned.at", "yesterday", K::BadValue,
            "positions[0].commissioned.at", "");
        // The lower-case "0a" is 10, the address position 0 already has as a number. The addresses
        // must therefore be compared as values, and the later position is the one named.
        bad("an address twice", "positions.1.address", "0a", K::RepeatedValue, "positions[1].address", "");
    }
    void badBusPlanIsRefusedNamingTheKey()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(int, kind);
        QFETCH(QString, named);
        QFETCH(QString, allowed);

        const QJsonValue root = QJsonDocument::fromJson(busplan::WriteText(Plan())).object();
        const QByteArray text = QJsonDocument(Changed(root, key.split('.'), value).toObject()).toJson();
        const TRefusal refusal = RefusalOf([&] { busplan::ReadText(text); });
        QVERIFY2(refusal.kind >= 0, "the plan was taken");
        QCOMPARE(refusal.kind, kind);
        QCOMPARE(refusal.key, named);
        QCOMPARE(refusal.allowed, allowed);
    }

    void repeatedKeyIsFoundWhereverItIs_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("repeated");  // empty: none
        // The same key in different objects is no repeat: each object has its own set of keys,
        // including each object of an array.
        QTest::newRow("none") << QByteArray(R"({"a": 1, "b": {"a": 2}, "c": [{"a": 3}, {"a": 4}]})") << "";
        QTest::newRow("at the root") << QByteArray(R"({"a": 1, "a": 2})") << "a";
        // The inner array has a comma of its own, which must not move the index of the outer one:
        // the repeat is in element 1 of "p".
        QTest::newRow("in an object of an array")
            << QByteArray(R"({"p": [{"x": 1}, {"y": [1, 2], "x": 2, "x": 3}]})") << "p[1].x";
        QTest::newRow("the same key escaped") << QByteArray("{\"o\": {\"ab\": 1, \"a\\u0062\": 2}}") << "o.ab";
        // The text "s" contains what looks like an object with the key "a", and "a" itself holds a
        // closing brace. In "t" the quote after the escaped backslash does end the text; a scan
        // that took it for an escaped quote would run on into the next key.
        QTest::newRow("braces, quotes and commas inside texts")
            << QByteArray("{\"s\": \"{\\\"a\\\": 1,\", \"a\": \"}\", \"t\": \"\\\\\", \"u\": [\"a\", \"a\"]}") << "";
        QTest::newRow("values equal to keys") << QByteArray(R"({"a": "a", "b": "a"})") << "";
    }
    void repeatedKeyIsFoundWhereverItIs()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, repeated);
        // Guards the row itself: the text must be JSON that the parser takes, repeats included, so
        // the result below tells of repeats and not of broken syntax.
        QVERIFY(QJsonDocument::fromJson(text).isObject());
        QCOMPARE(json::RepeatedKey(text), repeated);
    }

    // A plan is taken only when every parameter file it names loads; the error names that file.
    void busPlanLoadsOnlyWithItsFiles()
    {
        QTemporaryDir dir;
        const QString planPath = dir.filePath("plan.json");
        // Saving succeeds although first.json, which the plan names, does not exist yet; the files
        // are looked at when the plan is loaded.
        busplan::Save(planPath, Plan());
        const auto refusal = [&]() -> std::optional<json::TFileError> {
            try {
                busplan::Load(planPath);
            } catch (const json::EFileError& failure) {
                return failure.Error();
            }
            return std::nullopt;
        };
        // The plan holds only "first.json", so the error path shows that the name is taken from
        // the plan's own folder and not from the working directory.
        const QString first = dir.filePath("first.json");
        auto error = refusal();
        QVERIFY(error);
        QCOMPARE(error->kind, TFileErrorKind::Unreadable);
        QCOMPARE(error->path, first);
        QCOMPARE(error->document, json::TDocument::ParameterFile);
        // The system's reason travels with the error, so a missing file can be told from one that
        // can't be opened.
        QCOMPARE(error->system->reason, platform::TFileReason::NotFound);

        QByteArray text = paramfile::WriteText(paramfile::FromSensor(Origin(), Registers("")));
        // Puts a second "range" in front of the real one. The file parses, but must be refused by
        // the same strict check when it is reached through a plan.
        text.replace("\"sensor\": {", "\"sensor\": {\"range\": 1,");
        QFile file(first);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        error = refusal();
        QVERIFY(error);
        QCOMPARE(error->kind, TFileErrorKind::RepeatedKey);
        QCOMPARE(error->key, QString("sensor.range"));
        QCOMPARE(error->path, first);

        paramfile::Save(first, paramfile::FromSensor(Origin(), Registers("")));
        QVERIFY(!refusal());
        QCOMPARE(busplan::Load(planPath), Plan());
        // The plan's own errors name the plan.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[]");
        file.close();
        // QFile::copy does not overwrite, so the old plan has to go first. Both files now hold
        // "[]"; the error names the plan, which shows that the plan's own text is judged before
        // the files it names.
        QFile::remove(planPath);
        QVERIFY(QFile::copy(first, planPath));
        error = refusal();
        QVERIFY(error);
        QCOMPARE(error->kind, TFileErrorKind::NotObject);
        QCOMPARE(error->path, planPath);
        QCOMPARE(error->document, json::TDocument::BusPlan);
    }

    // A sensor's model is padded to its field on the wire; files name it without the padding.
    void modelWithoutItsPadding()
    {
        TSensorInfo sensor;
        sensor.model = QStringLiteral("LDS-300   ");
        QCOMPARE(paramfile::OriginOf(sensor).model, QString("LDS-300"));
    }

    void differencesOnlyAmongWhatAWriteSends()
    {
        // The base set gives this side address 5 and speed code 05, against 07 and 03 in the
        // sensor. The periods are 0x3039 and 0x3038, one tenth apart. Register 04 differs too, but
        // no parameter writes it, so it must not appear.
        const TRegisters file = Registers("06=39 07=30 0F=32 04=01");
        const TRegisters sensor = Registers("01=07 05=03 06=38 07=30 0F=33 04=02");
        QStringList all, shared;
        for (const regmap::TParameter* row : paramfile::Differences(file, sensor, {}))
            all << row->name;
        // The two false flags leave out address and speed, which are the sensor's own; an empty
        // scope, as above, includes them.
        for (const regmap::TParameter* row : paramfile::Differences(file, sensor, {false, false, {}}))
            shared << row->name;
        QCOMPARE(all, (QStringList{"NetworkAddress", "UartSpeedCode", "MeasurePeriod", "LaserBrightness"}));
        QCOMPARE(shared, (QStringList{"MeasurePeriod", "LaserBrightness"}));
        QVERIFY(paramfile::Differences(file, file, {}).empty());
    }

    // The comparison both faces show: a row a parameter the scope writes, the registers
    // that differ (a pair's one byte alone), and the sensor once they are written.
    void comparisonRowsAndTheRegistersThatDiffer_data()
    {
        QTest::addColumn<bool>("address");
        QTest::addColumn<bool>("speed");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QStringList>("differing");
        QTest::addColumn<QString>("registers");
        // Of the eighteen parameters, OutputPeriod is not written, which leaves 17; without
        // address and speed 15 remain. Each flag set adds one row, whether or not its value
        // differs.
        QTest::newRow("neither ticked") << false << false << 15 << QStringList{"MeasurePeriod", "LaserBrightness"}
                                        << "07 0F";
        QTest::newRow("address ticked") << true << false << 16
                                        << QStringList{"NetworkAddress", "MeasurePeriod", "LaserBrightness"}
                                        << "01 07 0F";
        QTest::newRow("both ticked") << true << true << 17
                                     << QStringList{"NetworkAddress", "UartSpeedCode", "MeasurePeriod",
                                                    "LaserBrightness"}
                                     << "01 05 07 0F";
    }
    void comparisonRowsAndTheRegistersThatDiffer()
    {
        QFETCH(bool, address);
        QFETCH(bool, speed);
        QFETCH(int, rows);
        QFETCH(QStringList, differing);
        QFETCH(QString, registers);
        const TRegisters file = Registers("06=39 07=30 0F=32 04=01");
        // Here the period differs only in its high byte, 30 against 31, so register 07 is listed
        // and 06 is not, though the whole MeasurePeriod row is marked.
        const TRegisters sensor = Registers("01=07 05=03 06=39 07=31 0F=33 04=02");
        const paramfile::TComparison comparison = paramfile::Compare(file, sensor, {address, speed, {}});

        QCOMPARE(int(comparison.rows.size()), rows);
        QStringList names, marked;
        for (const paramfile::TComparedRow& row : comparison.rows) {
            names << row.parameter->name;
            if (row.differs)
                marked << row.parameter->name;
        }
        QCOMPARE(marked, differing);
        QVERIFY(!names.contains("OutputPeriod"));  // worked out, never written
        QStringList numbers;
        for (const std::uint8_t number : comparison.DifferingRegisters())
            numbers << platform::IntToHex(number, 2);
        QCOMPARE(numbers.join(' '), registers);
        // Written, the sensor holds the file's bytes there and its own elsewhere.
        const TRegisters merged = comparison.Merged();
        // Registers in the list must hold the file's byte and all others the sensor's. With the
        // address not ticked, for example, the merged set keeps address 7 and not the file's 5.
        for (const std::uint8_t number : regmap::kRegisterNumbers)
            QCOMPARE(regmap::RegisterByte(merged, number),
                     regmap::RegisterByte(numbers.contains(platform::IntToHex(number, 2)) ? file : sensor, number));
        // Compared in the same scope, since an unticked address or speed still differs after the
        // write.
        QVERIFY(paramfile::Compare(file, merged, {address, speed, {}}).Differences().empty());
    }

    // The check of a plan made here is the check of loading one: the plan's own faults name
    // the plan, a parameter file's name that file; a plan that passes loads as it is.
    void busPlanMadeHereIsCheckedAsLoadingChecks()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("plan.json");
        busplan::TBusPlan plan = Plan();
        paramfile::Save(dir.filePath("first.json"), paramfile::FromSensor(Origin(), Registers("")));
        // Nothing is saved under this path yet: the check takes the plan from memory and uses the
        // path to find the parameter files and to name the plan in an error. It reports by
        // throwing, so returning means the plan passed.
        busplan::Check(plan, path);
        busplan::Save(path, plan);
        QCOMPARE(busplan::Load(path), plan);

        const auto refusal = [&](const busplan::TBusPlan& checked) -> std::optional<json::TFileError> {
            try {
                busplan::Check(checked, path);
            } catch (const json::EFileError& failure) {
                return failure.Error();
            }
            return std::nullopt;
        };
        // Each fault is put in a fresh copy of the good plan, so one refusal can't come from the
        // fault before it.
        busplan::TBusPlan twice = plan;
        twice.positions[1].address = 0x0A;
        auto error = refusal(twice);
        QVERIFY(error);
        QCOMPARE(error->kind, TFileErrorKind::RepeatedValue);
        QCOMPARE(error->key, QString("positions[1].address"));
        // A repeated address has two ends: the key names the later position, and this names the
        // one that had the address first.
        QCOMPARE(error->earlierKey, QString("positions[0].address"));
        QCOMPARE(error->path, path);
        QCOMPARE(error->document, json::TDocument::BusPlan);

        busplan::TBusPlan slow = plan;
        slow.baud = 14400;
        error = refusal(slow);
        QVERIFY(error);
        QCOMPARE(error->key, QString("baud"));

        busplan::TBusPlan missing = plan;
        missing.positions[1].parameterFile = QStringLiteral("missing.json");
        error = refusal(missing);
        QVERIFY(error);
        QCOMPARE(error->kind, TFileErrorKind::Unreadable);
        QCOMPARE(error->path, dir.filePath("missing.json"));
        QCOMPARE(error->document, json::TDocument::ParameterFile);
        QCOMPARE(busplan::Load(path), plan);  // the check wrote nothing
    }

    void planFromTheSensorsFound_data()
    {
        QTest::addColumn<QString>("found");  // address/baud, "g" after a garbled answer
        QTest::addColumn<int>("baud");
        QTest::addColumn<QString>("addresses");
        // With no sensors there is no speed to choose, so the plan falls back to 115200.
        QTest::newRow("none") << "" << 115200 << "";
        QTest::newRow("one speed") << "5/9600 7/9600" << 9600 << "5 7";
        // Two sensors at 9600 outweigh one at 115200, though that one was found first. All three
        // keep their addresses, the one at the other speed included.
        QTest::newRow("the speed most answer at") << "5/115200 7/9600 9/9600" << 9600 << "5 7 9";
        QTest::newRow("a tie: the first found's") << "5/19200 7/9600" << 19200 << "5 7";
        // The garbled answer must be left out of the vote as well as the positions: counted, it
        // would make a tie that its 9600 wins by being first.
        QTest::newRow("a garbled answer is no sensor") << "5/9600g 7/115200" << 115200 << "7";
        // The second sensor at address 1 can't keep it, since a plan holds an address once. 1 and
        // 2 are taken, so it gets 3.
        QTest::newRow("an address twice: the lowest free") << "1/115200 2/115200 1/9600" << 115200 << "1 2 3";
    }
    void planFromTheSensorsFound()
    {
        QFETCH(QString, found);
        QFETCH(int, baud);
        QFETCH(QString, addresses);
        std::vector<TSensorInfo> sensors;
        for (const QString& item : found.split(' ', Qt::SkipEmptyParts)) {
            TSensorInfo sensor;
            sensor.address = item.section('/', 0, 0).toInt();
            // The "g" mark is stripped before the conversion: "9600g" as it stands would not
            // convert and would give 0.
            sensor.baud = item.section('/', 1).remove('g').toInt();
            sensor.garbled = item.endsWith('g');
            sensor.identified = !sensor.garbled;
            sensors.push_back(sensor);
        }
        const busplan::TBusPlan plan = busplan::FromSensors(sensors);
        QCOMPARE(plan.baud, baud);
        QStringList made;
        for (const busplan::TPosition& position : plan.positions) {
            made << QString::number(position.address);
            // A search knows nothing of labels, files or commissioning, so those parts start
            // empty.
            QVERIFY(position.label.isEmpty() && position.parameterFile.isEmpty() && !position.commissioned);
        }
        QCOMPARE(made.join(' '), addresses);
    }

    // A plan names its parameter files from its own folder, wherever they were chosen from.
    void parameterFilesNamedFromThePlansFolder()
    {
        QTemporaryDir dir;
        // Neither folder is created: the functions work on the paths as text, and no file has to
        // exist.
        const QString plan = dir.filePath("plans/line.json");
        const QString file = dir.filePath("files/good.json");
        QCOMPARE(busplan::StoredParameterPath(plan, file), QString("../files/good.json"));
        busplan::TPosition position;
        position.parameterFile = busplan::StoredParameterPath(plan, file);
        // Joining the plan's folder and the stored name may leave "plans/../files" in the path;
        // cleanPath folds it so that the two can be compared.
        QCOMPARE(QDir::cleanPath(busplan::ParameterPath(plan, position)), file);

        busplan::TBusPlan made;  // not saved yet: its files named in full
        made.positions.push_back({1, QString(), file, std::nullopt});
        made.positions.push_back({2, QString(), QString(), std::nullopt});
        // The empty first path stands for a plan that had no place yet. Names given in full become
        // relative to the new folder, while an empty name must stay empty and not turn into a path
        // to the folder.
        busplan::Rebase(made, QString(), dir.filePath("line.json"));
        QCOMPARE(made.positions[0].parameterFile, QString("files/good.json"));
        QVERIFY(made.positions[1].parameterFile.isEmpty());
    }

    void saveReplacesAndLoadReadsBack()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("sensor.json");
        const paramfile::TParameterFile file = paramfile::FromSensor(Origin(), Registers("0F=07"));
        paramfile::Save(path, file);
        // The second save meets a file that is already there and must replace it.
        paramfile::Save(path, file);
        QCOMPARE(paramfile::Load(path), file);
        try {
            paramfile::Load(dir.filePath("missing.json"));
            // Reached only if the load did not throw. QFAIL records the failure and leaves the
            // slot.
            QFAIL("a missing file was taken");
        } catch (const json::EFileError& failure) {
            QCOMPARE(failure.Error().kind, TFileErrorKind::Unreadable);
        }
    }
};

QTEST_GUILESS_MAIN(TestParameterFile)
#include "test_parameter_file.moc"
