// Random and mutated deliveries through the routing and the decoder: whatever a line
// carries, nothing crashes or hangs and the registry never grows past 255.

#include "app/SharedState.h"
#include "link/ReceiveRouting.h"
#include "platform/NumberText.h"
#include "protocol/DeviceUnit.h"
#include "tests/support/FakeWindow.h"

#include <QTest>

#include <random>

namespace {

const QList<QByteArray> kSeeds = {
    "!01ON\r",
    "!01OF\r",
    "!01DF\r",
    "!01FX\r",
    "!01FR50000\r",
    "!01LR12345\r",
    "!01R0BFF\r",
    "!01W0105\r",
    "%01LDS-300    030.00 0300.00   1234567\r",
    "!00123\r!00124\r!00125\r",
    "!65535\r",
    "!",
    "",
    "\r",
};

QByteArray Mutate(std::mt19937& random, QByteArray text)
{
    std::uniform_int_distribution<int> byte(0, 255);
    const int edits = std::uniform_int_distribution<int>(0, 4)(random);
    for (int i = 0; i < edits; ++i) {
        const int at = text.isEmpty() ? 0 : std::uniform_int_distribution<int>(0, text.size() - 1)(random);
        switch (std::uniform_int_distribution<int>(0, 3)(random)) {
        case 0:
            if (!text.isEmpty())
                text[at] = char(byte(random));
            break;
        case 1:
            text.insert(at, char(byte(random)));
            break;
        case 2:
            text.remove(at, 1);
            break;
        default:
            text.insert(at, "!");
            break;
        }
    }
    return text;
}

QByteArray Delivery(std::mt19937& random)
{
    std::uniform_int_distribution<int> pick(0, 9);
    QByteArray text;
    if (pick(random) == 0) {  // raw noise up to the link's 2048 bytes
        const int size = std::uniform_int_distribution<int>(1, 2048)(random);
        for (int i = 0; i < size; ++i)
            text += char(std::uniform_int_distribution<int>(0, 255)(random));
        return text;
    }
    const int parts = std::uniform_int_distribution<int>(1, 6)(random);
    for (int i = 0; i < parts; ++i)
        text += Mutate(random, kSeeds[std::uniform_int_distribution<int>(0, kSeeds.size() - 1)(random)]);
    return text.left(2048);
}

}  // namespace

class TestRoutingRobustness : public QObject {
    Q_OBJECT

private slots:
    void randomDeliveries_data()
    {
        QTest::addColumn<bool>("search");
        QTest::addColumn<bool>("streaming");
        QTest::newRow("search mode") << true << false;
        QTest::newRow("normal mode") << false << false;
        QTest::newRow("streaming") << false << true;
    }
    void randomDeliveries()
    {
        QFETCH(bool, search);
        QFETCH(bool, streaming);
        TFakeWindow window;
        window.SetSelected("1");
        ClearDevices();
        TDevicePtr selected = AppendDevice("01");
        selected->Range = 300;
        selected->Streaming = streaming;
        AppendDevice("02");
        SearchMode = search;

        std::mt19937 random(20261222);
        int failures = 0;
        for (int i = 0; i < 100000; ++i) {
            try {
                RouteDelivery(Delivery(random));
            } catch (const platform::EConvertError&) {
                ++failures;  // stream data that does not convert: the general error report
            }
            QVERIFY(DeviceCount() <= 255);
            if (window.points.size() > 600)
                window.points.clear();
        }
        SearchMode = false;
        if (search)
            QCOMPARE(int(DeviceCount()), 255);
        if (!streaming)
            QCOMPARE(failures, 0);
        ClearDevices();
    }
};

QTEST_GUILESS_MAIN(TestRoutingRobustness)
#include "test_routing_robustness.moc"
