// "Сравнить с файлом…" end to end: the table of the file beside the sensor, its filter,
// "Записать отличия" sending only the differing registers, and the window agreeing with
// distance-sensor-cli diff, run on the same simulator, on what differs.

#include "link/PortDriver.h"
#include "operations/ParameterFile.h"
#include "protocol/Device.h"
#include "protocol/RunState.h"
#include "tests/e2e/E2eFixture.h"
#include "ui/ComparisonDialog.h"
#include "ui/ParameterFilePanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace operations;
using namespace protocol;
using namespace ui;

namespace {

constexpr int kCliLimitMs = 60000;  // a guard only

// Sensor 05 with a period of 10,0 ms and brightness 50.
sim::SensorConfig Sensor()
{
    sim::SensorConfig sensor;
    sensor.address = 0x05;
    sensor.baud = 115200;
    sensor.registers = {{0x06, 0x64}, {0x07, 0x00}, {0x0F, 0x32}};
    return sensor;
}

TComparisonDialog* ShownDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<TComparisonDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// The compared rows as "≠ LaserBrightness", in table order.
QStringList Rows(const TComparisonDialog* dialog)
{
    QStringList rows;
    for (int i = 0; i < dialog->Table->rowCount(); ++i)
        rows << dialog->Table->item(i, 0)->text() + ' ' + dialog->Table->item(i, 1)->data(Qt::UserRole).toString();
    return rows;
}

QStringList Cells(const TComparisonDialog* dialog, const QString& parameter)
{
    for (int i = 0; i < dialog->Table->rowCount(); ++i)
        if (dialog->Table->item(i, 1)->data(Qt::UserRole).toString() == parameter)
            return {dialog->Table->item(i, 1)->text(), dialog->Table->item(i, 2)->text(),
                    dialog->Table->item(i, 3)->text()};
    return {};
}

// The window's comparison of the sensor with the file at `path`, the two ticks set.
TComparisonDialog* Compare(TE2e& e2e, const QString& path, bool withAddress, bool withSpeed)
{
    auto* panel = e2e.form().findChild<TParameterFilePanel*>();
    panel->ChooseFile = [path](TParameterFilePanel::TChoice) { return path; };
    e2e.Click(panel->CompareButton);
    if (!TE2e::WaitUntil([&e2e] { return ShownDialog() && !e2e.State().operationBusy; }))
        return nullptr;
    TComparisonDialog* dialog = ShownDialog();
    dialog->WithAddressBox->setChecked(withAddress);
    dialog->WithSpeedBox->setChecked(withSpeed);
    return dialog;
}

}  // namespace

class TestCompare : public QObject {
    Q_OBJECT

private slots:
    // Two parameters changed on the sensor: the period in its high byte alone, and the
    // brightness. The table marks them, the filter keeps them alone, and "Записать
    // отличия" sends just their two registers, then reads the sensor back.
    void tableMarksTheDifferencesAndWritesThemAlone()
    {
        TE2eFound e2e(Sensor());
        QTemporaryDir dir;
        const QString path = dir.filePath("good.json");
        e2e.SaveParameterFile(path, 0, {{0x07, 0x01}, {0x0F, 0x63}});

        TComparisonDialog* dialog = Compare(e2e, path, false, false);
        QVERIFY(dialog);
        QCOMPARE(e2e.Requests().size(), int(regmap::kReadOrder.size()));
        // Every parameter a write sends but the address and the speed, in the page's order.
        const QStringList rows = Rows(dialog);
        QCOMPARE(rows.size(), 15);
        QCOMPARE(rows.filter("≠"), (QStringList{"≠ MeasurePeriod", "≠ LaserBrightness"}));
        QVERIFY(!rows.join(' ').contains("NetworkAddress") && !rows.join(' ').contains("UartSpeedCode"));
        QCOMPARE(Cells(dialog, "MeasurePeriod"), (QStringList{"Период измерения датчика,t", "35.6 мс", "10.0 мс"}));
        QCOMPARE(Cells(dialog, "LaserBrightness"), (QStringList{"Яркость лазера", "99", "50"}));
        QCOMPARE(Cells(dialog, "PowerUpState").mid(1), (QStringList{"вкл", "вкл"}));
        // Marked by colour too, not by the sign alone.
        QVERIFY(dialog->Table->item(rows.indexOf("≠ LaserBrightness"), 2)->background() !=
                dialog->Table->item(rows.indexOf("= PowerUpState"), 2)->background());

        dialog->OnlyDifferencesBox->setChecked(true);
        QCOMPARE(Rows(dialog), (QStringList{"≠ MeasurePeriod", "≠ LaserBrightness"}));

        e2e.simulator.ClearLog();
        e2e.Click(dialog->WriteButton);
        QVERIFY(
            TE2e::WaitUntil([&] { return !e2e.State().operationBusy && dialog->Comparison()->Differences().empty(); }));
        const QStringList requests = e2e.Requests();
        QCOMPARE(requests.filter(QRegularExpression("^#05W")), (QStringList{"#05W0701\\r", "#05W0F63\\r"}));
        QCOMPARE(requests.size(), 2 + int(regmap::kReadOrder.size()));  // then read back whole
        QCOMPARE(e2e.simulator.Register(0, 0x07), 0x01);
        QCOMPARE(e2e.simulator.Register(0, 0x0F), 0x63);
        QVERIFY(Rows(dialog).isEmpty());  // the filter on, nothing differs
        QVERIFY(dialog->findChild<QLabel*>("ComparisonStatus")->text().endsWith("совпадают с файлом"));
        QCOMPARE(e2e.Text("LabeledEdit13"), QString("99"));  // the page shows the sensor as read back
        QVERIFY(!dialog->WriteButton->isEnabled());
        dialog->close();
    }

    // With the address ticked, the write sends it first and follows the sensor there: the
    // rest goes to the new address, the selector follows, and the read-back finds it.
    void writtenAddressIsFollowed()
    {
        TE2eFound e2e(Sensor());
        QTemporaryDir dir;
        const QString path = dir.filePath("moved.json");
        e2e.SaveParameterFile(path, 0, {{0x01, 0x09}, {0x0F, 0x63}});

        TComparisonDialog* dialog = Compare(e2e, path, true, false);
        QVERIFY(dialog);
        QCOMPARE(Rows(dialog).filter("≠"), (QStringList{"≠ NetworkAddress", "≠ LaserBrightness"}));
        e2e.simulator.ClearLog();
        e2e.Click(dialog->WriteButton);
        QVERIFY(
            TE2e::WaitUntil([&] { return !e2e.State().operationBusy && dialog->Comparison()->Differences().empty(); }));
        QCOMPARE(e2e.Requests().filter(QRegularExpression("^#0[59]W")), (QStringList{"#05W0109\\r", "#09W0F63\\r"}));
        QCOMPARE(e2e.simulator.Address(0), 9);
        QCOMPARE(e2e.Text("ComboBox1"), QString("9"));
        QVERIFY(dialog->findChild<QLabel*>("Sensor")->text().endsWith("9 (0x09)"));
        dialog->close();
    }

    // A write whose read-back gets no answer of its own says so, not that the sensor matches
    // the file; a new address another sensor of the search holds is refused with nothing
    // sent, in the dialog's own words.
    void writeEndsInOneTruthfulMessage()
    {
        sim::SensorConfig other = Sensor();
        other.address = 0x09;
        other.serial = 9999999;
        TE2e e2e({Sensor(), other});
        QVERIFY(e2e.SearchFinding(9, 2));
        e2e.Find<QComboBox>("ComboBox1")->setCurrentText("5");
        QTemporaryDir dir;
        const QString path = dir.filePath("moved.json");
        e2e.SaveParameterFile(path, 0, {{0x01, 0x09}, {0x0F, 0x63}});
        TComparisonDialog* dialog = Compare(e2e, path, true, false);
        QVERIFY(dialog);
        QLabel* status = dialog->findChild<QLabel*>("ComparisonStatus");
        e2e.simulator.ClearLog();
        e2e.Click(dialog->WriteButton);
        QVERIFY(e2e.WaitIdle());
        QCOMPARE(e2e.Requests(), QStringList{});
        QCOMPARE(status->text(), QString("Адрес 9 (0x09) занят: на нём последний поиск нашёл датчик 9 (0x09), серийный "
                                         "номер 9999999. Датчик 5 (0x05) не перенесён на этот адрес, ничего не "
                                         "отправлено."));

        QVERIFY(e2e.messages.isEmpty());
        dialog->close();
    }

    // A write or its read-back that fails ends in the dialog's line alone, which says what
    // happened and which request went unanswered; the window shows no box beside it. Once
    // the dialog is gone, the window's box tells again.
    void failedWriteIsToldInTheDialogAlone_data()
    {
        QTest::addColumn<int>("answeredBy");         // every read answered with this register's reply
        QTest::addColumn<bool>("silent");            // from the write on
        QTest::addColumn<QByteArray>("silentFrom");  // else the request the sensor falls silent at
        QTest::addColumn<QString>("line");
        const QString unread("Записано регистров: 1, но датчик не прочитан заново: в таблице прежние значения. ");
        QTest::newRow("read-back answered by another register")
            << 0x02 << false << QByteArray()
            << unread + "Нет ответа датчика 5 (0x05) на чтение регистра 01: дважды пришёл не тот ответ. Ничего не "
                        "принято.";
        QTest::newRow("read-back timed out")
            << 0 << false << QByteArray("#05R01\r") << unread + "Превышен интервал ожидания ответа от датчика";
        QTest::newRow("write timed out") << 0 << true << QByteArray()
                                         << QString("Запись не завершена: датчик не ответил");
    }
    void failedWriteIsToldInTheDialogAlone()
    {
        QFETCH(int, answeredBy);
        QFETCH(bool, silent);
        QFETCH(QByteArray, silentFrom);
        QFETCH(QString, line);

        TE2eFound e2e(Sensor());
        QTemporaryDir dir;
        const QString path = dir.filePath("bright.json");
        e2e.SaveParameterFile(path, 0, {{0x0F, 0x63}});
        TComparisonDialog* dialog = Compare(e2e, path, false, false);
        QVERIFY(dialog);
        QLabel* status = dialog->findChild<QLabel*>("ComparisonStatus");
        sim::Faults faults;
        faults.readsAnsweredByRegister = answeredBy;
        faults.silent = silent;
        e2e.simulator.SetFaults(0, faults);
        e2e.simulator.SetLogListener([&](const sim::LogEntry& entry) {
            if (!silentFrom.isEmpty() && entry.bytes == silentFrom.toStdString())
                e2e.Silence(true);
        });
        e2e.Click(dialog->WriteButton);
        QVERIFY(TE2e::WaitUntil([&] { return !e2e.State().operationBusy && status->text() != "Обмен с датчиком…"; }));
        e2e.simulator.SetLogListener(nullptr);
        QCOMPARE(status->text(), line);
        // A box would have been shown before the line changed.
        QCOMPARE(e2e.messages, QStringList{});
        QCOMPARE(dialog->Comparison()->Differences().size(), std::size_t(1));  // the table as it was
        e2e.Silence(false);

        // With the dialog closed, a read that fails is the window's box again.
        dialog->close();
        QVERIFY(TE2e::WaitUntil([] { return !ShownDialog(); }));
        sim::Faults stuck;
        stuck.readsAnsweredByRegister = 0x02;
        e2e.simulator.SetFaults(0, stuck);
        QVERIFY(e2e.Run("Button1"));
        QVERIFY(TE2e::WaitUntil([&] { return !e2e.messages.isEmpty(); }));
        QCOMPARE(e2e.messages.size(), 1);
    }

    // A comparison that cannot read the sensor says why, in the window's words for the
    // refusal, and shows no dialog: another operation runs, or the selector names no
    // sensor found.
    void refusedComparisonSaysWhy()
    {
        TE2eFound e2e(Sensor());
        QTemporaryDir dir;
        const QString path = dir.filePath("file.json");
        e2e.SaveParameterFile(path, 0);
        auto* panel = e2e.form().findChild<TParameterFilePanel*>();
        panel->ChooseFile = [path](TParameterFilePanel::TChoice) { return path; };

        e2e.Click("Button1");  // the page's read runs
        QVERIFY(e2e.State().operationBusy);
        e2e.Click(panel->CompareButton);
        QCOMPARE(e2e.Text("Label2"), QString("Идёт другая операция: дождитесь её конца"));
        QVERIFY(e2e.WaitIdle());
        QVERIFY(!ShownDialog());
        QCOMPARE(e2e.Requests().size(), int(regmap::kReadOrder.size()));  // the page's read alone

        e2e.simulator.ClearLog();
        e2e.SetText("ComboBox1", "7");
        e2e.Click(panel->CompareButton);
        QVERIFY(TE2e::WaitUntil([&] { return !e2e.messages.isEmpty(); }));
        QCOMPARE(e2e.messages, QStringList{"Датчик не найден"});
        QVERIFY(e2e.WaitIdle());
        QVERIFY(!ShownDialog());
        QCOMPARE(e2e.Requests(), QStringList{});
    }

    // The address and the speed differ in the file, each ticked or not: the window's table
    // and distance-sensor-cli diff --json --all, with the matching options, give the same
    // rows and agree on "equal".
    void windowAndCommandLineAgree_data()
    {
        QTest::addColumn<bool>("addressDiffers");
        QTest::addColumn<bool>("speedDiffers");
        QTest::addColumn<bool>("withAddress");
        QTest::addColumn<bool>("withSpeed");
        QTest::addColumn<QStringList>("differing");
        QTest::newRow("same file, nothing ticked") << false << false << false << false << QStringList();
        QTest::newRow("same file, both ticked") << false << false << true << true << QStringList();
        QTest::newRow("another address, not ticked") << true << false << false << false << QStringList();
        QTest::newRow("another address, ticked") << true << false << true << false << QStringList{"NetworkAddress"};
        QTest::newRow("another speed, not ticked") << false << true << false << false << QStringList();
        QTest::newRow("another speed, ticked") << false << true << false << true << QStringList{"UartSpeedCode"};
        QTest::newRow("both, speed ticked") << true << true << false << true << QStringList{"UartSpeedCode"};
        QTest::newRow("both, both ticked")
            << true << true << true << true << QStringList{"NetworkAddress", "UartSpeedCode"};
    }
    void windowAndCommandLineAgree()
    {
        QFETCH(bool, addressDiffers);
        QFETCH(bool, speedDiffers);
        QFETCH(bool, withAddress);
        QFETCH(bool, withSpeed);
        QFETCH(QStringList, differing);

        TE2eFound e2e(Sensor());
        QTemporaryDir dir;
        const QString path = dir.filePath("file.json");
        std::map<int, int> changed;
        if (addressDiffers)
            changed[0x01] = 0x09;
        if (speedDiffers)
            changed[0x05] = 0x01;  // 9600
        e2e.SaveParameterFile(path, 0, changed);

        TComparisonDialog* dialog = Compare(e2e, path, withAddress, withSpeed);
        QVERIFY(dialog);
        QStringList window;
        for (const paramfile::TComparedRow& row : dialog->Comparison()->rows)
            window << QString(row.differs ? "≠ " : "= ") + row.parameter->name;
        QCOMPARE(Rows(dialog), window);
        QCOMPARE(window.contains("= NetworkAddress") || window.contains("≠ NetworkAddress"), withAddress);
        QCOMPARE(window.contains("= UartSpeedCode") || window.contains("≠ UartSpeedCode"), withSpeed);
        QStringList marked;
        for (const QString& name : differing)
            marked << "≠ " + name;
        QCOMPARE(window.filter("≠"), marked);
        dialog->close();

        // The command line on the same line, the window's port closed meanwhile.
        e2e.link().CloseLink();
        QStringList arguments{"--address", "5", "--baud", "115200", "--json", "diff", path, "--all"};
        if (withAddress)
            arguments << "--with-address";
        if (withSpeed)
            arguments << "--with-speed";
        QProcess cli;
        cli.start(CLI_PROGRAM, arguments);
        QVERIFY(cli.waitForFinished(kCliLimitMs));
        QStringList printed;
        for (const QJsonValue& row : QJsonDocument::fromJson(cli.readAllStandardOutput()).array())
            printed << QString(row["differs"].toBool() ? "≠ " : "= ") + row["parameter"].toString();
        QCOMPARE(printed, window);
        QCOMPARE(cli.exitCode(), differing.isEmpty() ? 0 : 1);
        QVERIFY(e2e.link().OpenLink());
    }
};

QTEST_MAIN(TestCompare)
#include "test_compare.moc"
