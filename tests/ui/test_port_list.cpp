// The port list at start-up: the ports that can be opened, as COM1..COM32; and the network
// ports the box remembers.

#include "app/WindowProgram.h"
#include "link/PortDriver.h"
#include "link/PortNames.h"
#include "protocol/Device.h"
#include "protocol/RequestGate.h"
#include "protocol/RunState.h"
#include "tests/link/PtyPair.h"
#include "tests/support/WindowControls.h"
#include "ui/LineTools.h"
#include "ui/MainWindow.h"
#include "ui/PortBox.h"

#include <QComboBox>
#include <QFile>
#include <QSerialPort>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace app;
using namespace protocol;
using namespace ui;

namespace {

const QString kNetworkEntry = QStringLiteral("Сетевой порт…");

QStringList Items(const TMainWindow& form)
{
    const QComboBox* ports = FindControl<QComboBox>(form, "ComboBox2");
    QStringList items;
    for (int i = 0; i < ports->count(); ++i)
        items << ports->itemText(i);
    return items;
}

}  // namespace

class TestFindCom : public QObject {
    Q_OBJECT

    QTemporaryDir settings_;  // what the port box remembers, for this process alone

private slots:
    void initTestCase() { qputenv("XDG_CONFIG_HOME", settings_.path().toLocal8Bit()); }

    void listsTheOpenablePortsInNumberOrder()
    {
        TPtyPair first, held, third;
        QVERIFY(first.IsValid() && held.IsValid() && third.IsValid());
        QSerialPort holder(held.SlavePath());  // another program holds this one
        QVERIFY(holder.open(QIODevice::ReadWrite));
        qputenv("SENSOR_PORTS",
                (first.SlavePath() + ":" + held.SlavePath() + "::/nonexistent:" + third.SlavePath()).toLocal8Bit());
        ds_link::ReloadPortTable();

        TMainWindow form;
        QComboBox* box = FindControl<QComboBox>(form, "ComboBox2");
        QCOMPARE(Items(form), (QStringList{"COM1", "COM5", kNetworkEntry}));
        QCOMPARE(box->itemData(0, Qt::ToolTipRole).toString(), first.SlavePath());
        QCOMPARE(box->itemData(1, Qt::ToolTipRole).toString(), third.SlavePath());
        QCOMPARE(box->currentIndex(), 0);
        QCOMPARE(box->currentText(), QString("COM1"));

        // The probe left every port closed: the link can open COM1 now.
        QSerialPort again(first.SlavePath());
        QVERIFY(again.open(QIODevice::ReadWrite));
    }

    // Listed after the first frame, the box ends as one listed at once: the same ports,
    // their devices, ahead of the network ports, the same choice. Until then it lists no
    // port and chooses none.
    void listedAfterTheFirstFrameAsAtOnce()
    {
        TPtyPair first, third;
        QVERIFY(first.IsValid() && third.IsValid());
        qputenv("SENSOR_PORTS", (first.SlavePath() + "::" + third.SlavePath()).toLocal8Bit());
        ds_link::ReloadPortTable();
        const auto box = [](const TMainWindow& form) {
            const QComboBox* ports = FindControl<QComboBox>(form, "ComboBox2");
            QStringList shown;
            for (int i = 0; i < ports->count(); ++i)
                shown << ports->itemText(i) + " " + ports->itemData(i, Qt::ToolTipRole).toString();
            return shown << QString::number(ports->currentIndex()) + " " + ports->currentText();
        };
        for (const bool network : {false, true}) {
            std::optional<TMainWindow> networked;
            if (network) {
                networked.emplace();
                QVERIFY(networked->LineTools().PortBox().AddNetworkPort("tcp://10.0.0.5:4001"));
            }
            const TMainWindow atOnce;
            TMainWindow later(TPortListing::AfterFirstFrame);
            QVERIFY(!later.PortsListed());
            QCOMPARE(FindControl<QComboBox>(later, "ComboBox2")->currentIndex(), -1);
            QCOMPARE(Items(later).filter("COM"), QStringList{});
            later.show();
            QTRY_VERIFY(later.PortsListed());
            QCOMPARE(box(later), box(atOnce));
            QCOMPARE(Items(later).first(), QString("COM1"));
            if (networked)
                networked->LineTools().PortBox().ForgetNetworkPort("tcp://10.0.0.5:4001");
        }
    }

    void stateRightAfterStartUp()
    {
        qputenv("SENSOR_PORTS", "/nonexistent/a");
        ds_link::ReloadPortTable();
        for (int run = 0; run < 2; ++run) {  // the same every time
            TWindowProgram program;
            const TMainWindow& form = program.Form();
            protocol::TRunState& state = program.State();
            QVERIFY(state.gate.IsOpen());
            QVERIFY(!state.operationBusy);
            QVERIFY(!state.searchMode);
            QCOMPARE(int(state.registry.Count()), 0);
            QCOMPARE(state.replyTimeout, 20000);
            QVERIFY(!program.SerialDriver().Connected());
            QCOMPARE(FindControl<QComboBox>(form, "ComboBox1")->count(), 0);
            QCOMPARE(FindControl<QTabWidget>(form, "PageControl1")->currentIndex(), 0);
            // Fixed size, no maximise button.
            QCOMPARE(form.minimumSize(), QSize(879, 486));
            QCOMPARE(form.maximumSize(), QSize(879, 486));
            QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
            QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
            QCOMPARE(form.windowTitle(), QString("Датчик расстояния"));
        }
    }

    // Network ports added from the box's menu are listed after the ports, selected, and
    // remembered for the next run until forgotten.
    void networkPortsAreRememberedUntilForgotten()
    {
        TPtyPair first;
        qputenv("SENSOR_PORTS", first.SlavePath().toLocal8Bit());
        ds_link::ReloadPortTable();
        {
            TMainWindow form;
            TPortBox& ports = form.LineTools().PortBox();
            QVERIFY(!ports.AddNetworkPort("tcp://10.0.0.5"));  // no port
            QVERIFY(!ports.AddNetworkPort("/dev/ttyUSB0"));
            QCOMPARE(Items(form), (QStringList{"COM1", kNetworkEntry}));
            QVERIFY(ports.AddNetworkPort(" rfc2217://10.0.0.5:4001 "));
            QVERIFY(ports.AddNetworkPort("rfc2217://10.0.0.5:4001"));  // listed once
            QCOMPARE(FindControl<QComboBox>(form, "ComboBox2")->currentText(), QString("rfc2217://10.0.0.5:4001"));
        }
        {
            TMainWindow form;
            QCOMPARE(Items(form), (QStringList{"COM1", "rfc2217://10.0.0.5:4001", kNetworkEntry}));
            QCOMPARE(FindControl<QComboBox>(form, "ComboBox2")->currentIndex(), 0);
            form.LineTools().PortBox().ForgetNetworkPort("rfc2217://10.0.0.5:4001");
            QCOMPARE(Items(form), (QStringList{"COM1", kNetworkEntry}));
        }
        TMainWindow form;
        QCOMPARE(Items(form), (QStringList{"COM1", kNetworkEntry}));
    }

    // The box's last entry asks for a network port: the address given is listed and
    // chosen; cancelled, or not an address, the box keeps the port it had. Pulling out the
    // port chosen never asks.
    void theLastEntryAsksForANetworkPort()
    {
        // The port is a link to a pseudo-terminal: removed, it is gone for good, where the
        // terminal's own number may be taken at once by another program.
        TPtyPair first;
        QTemporaryDir links;
        const QString port = links.filePath("ttyUSB0");
        QVERIFY(QFile::link(first.SlavePath(), port));
        qputenv("SENSOR_PORTS", port.toLocal8Bit());
        ds_link::ReloadPortTable();
        TMainWindow form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QComboBox* box = FindControl<QComboBox>(form, "ComboBox2");
        TPortBox& ports = form.LineTools().PortBox();
        QVERIFY(ports.IsNetworkEntry(box->count() - 1));
        QVERIFY(!box->itemData(box->count() - 1, Qt::ToolTipRole).toString().isEmpty());
        int asked = 0;
        QString answer;
        ports.ChooseNetworkPort = [&] {
            ++asked;
            return answer;
        };
        const auto chooseEntry = [&] {
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Down);  // from COM1 to the entry after it
            QCOMPARE(box->currentText(), QString("COM1"));
        };

        chooseEntry();  // cancelled
        QTRY_COMPARE(asked, 1);
        QCOMPARE(Items(form), (QStringList{"COM1", kNetworkEntry}));
        QCOMPARE(box->currentText(), QString("COM1"));

        answer = QStringLiteral("tcp://10.0.0.5:4001");
        chooseEntry();
        QTRY_COMPARE(asked, 2);
        QCOMPARE(Items(form), (QStringList{"COM1", "tcp://10.0.0.5:4001", kNetworkEntry}));
        QCOMPARE(box->currentText(), QString("tcp://10.0.0.5:4001"));
        ports.ForgetNetworkPort("tcp://10.0.0.5:4001");  // the choice goes to the port before it
        QCOMPARE(box->currentText(), QString("COM1"));

        QVERIFY(QFile::remove(port));
        ports.Follow();  // COM1 is gone
        QCOMPARE(Items(form), QStringList{kNetworkEntry});
        QCOMPARE(box->currentIndex(), -1);
        QTest::qWait(50);
        QCOMPARE(asked, 2);
    }

    void noPortMeansAnEmptyBox()
    {
        qputenv("SENSOR_PORTS", "/nonexistent/a:/nonexistent/b");
        ds_link::ReloadPortTable();
        TMainWindow form;
        QCOMPARE(Items(form), QStringList{kNetworkEntry});  // no port, only the way to add one
        QCOMPARE(FindControl<QComboBox>(form, "ComboBox2")->currentIndex(), -1);
        QCOMPARE(FindControl<QComboBox>(form, "ComboBox2")->currentText(), QString());
    }
};

QTEST_MAIN(TestFindCom)
#include "test_port_list.moc"
