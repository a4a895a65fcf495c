// Network serial ports end to end: the window against the simulator behind ser2net, in raw
// TCP and in RFC 2217 mode. Skipped where ser2net is not installed.

#include "link/PortDriver.h"
#include "link/TrafficLog.h"
#include "link/TrafficText.h"
#include "tests/e2e/E2eFixture.h"
#include "tests/e2e/Ser2net.h"
#include "ui/Wording.h"

#include <QTest>

Q_DECLARE_METATYPE(TSer2net::TMode)

class TestNetworkPorts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (TSer2net::Program().isEmpty())
            QSKIP("ser2net is not installed (Debian package ser2net): network ports are not tested here");
    }

    // Through RFC 2217 the search finds a sensor at 19200, which the server's port was not
    // set to: the speed change crossed the network. Raw TCP carries the bytes only, at the
    // server's 115200: the search asks at one speed and says why.
    void searchAndReadThroughTheServer_data()
    {
        QTest::addColumn<TSer2net::TMode>("mode");
        QTest::addColumn<int>("baud");
        QTest::newRow("raw TCP") << TSer2net::TMode::RawTcp << 115200;
        QTest::newRow("RFC 2217") << TSer2net::TMode::Rfc2217 << 19200;
    }
    void searchAndReadThroughTheServer()
    {
        QFETCH(TSer2net::TMode, mode);
        QFETCH(int, baud);
        TSer2net server;
        bool started = false;
        TE2e e2e({FixedSensor(0x05, baud)}, {}, [&](const QString& port) {
            started = server.Start(port, mode);
            return server.Address().toLocal8Bit();
        });
        QVERIFY2(started, qPrintable(server.Output()));
        QCOMPARE(e2e.Find<QComboBox>("ComboBox2")->itemData(0, Qt::ToolTipRole).toString(), server.Address());

        QVERIFY(e2e.Search(5));
        // Raw TCP keeps the server's speed: one pass, the sensor listed once, and why.
        QCOMPARE(e2e.Items("ComboBox1"), QStringList{"5"});
        QVERIFY(e2e.Lines("Memo1").contains(QString("Скорость: %1  бод").arg(baud)));
        QCOMPARE(e2e.Requests().count("#05R01\\r"), mode == TSer2net::TMode::RawTcp ? 1 : 5);
        const QString status = e2e.Find<QLabel>("SearchNote")->text();
        QVERIFY2(status.startsWith("Поиск только при 115200 бод: порт tcp://") == (mode == TSer2net::TMode::RawTcp),
                 qPrintable(status));
        QVERIFY(e2e.messages.isEmpty());
        if (mode == TSer2net::TMode::Rfc2217)
            QCOMPARE(e2e.simulator.LineBaud(), baud);

        e2e.Find<QTabWidget>("PageControl1")->setCurrentIndex(3);
        QVERIFY(e2e.Run("Button11"));  // the last result
        QStringList traffic;           // shown when the result is not there
        for (const ds_link::TTrafficEntry& entry : e2e.program->Traffic().Since(0))
            traffic << ds_link::DirectionText(entry, ui::TrafficWords()) + " " + ds_link::VisibleText(entry.bytes);
        QVERIFY2(e2e.Text("Label8").startsWith("150"), qPrintable(e2e.Text("Label8") + "\n" + traffic.join('\n')));
        QVERIFY(e2e.messages.isEmpty());
    }
};

QTEST_MAIN(TestNetworkPorts)
#include "test_network_ports.moc"
