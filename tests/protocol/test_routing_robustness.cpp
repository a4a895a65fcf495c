// Random and mutated deliveries through the routing and the decoder: whatever a line
// carries, nothing crashes, hangs or throws, the registry never grows past 255 nor holds an
// address twice at a pass's rate, the samples are numbered one after the other and the
// gate opens unless a frame failed.

#include "platform/NumberText.h"
#include "protocol/Device.h"
#include "protocol/ReceiveRouting.h"
#include "protocol/RunState.h"

#include <QTest>

#include <random>
#include <set>

using namespace protocol;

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
    "!01R0101\r",
    "!5AR015A\r",
    "!FFR01FF\r",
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
        TRunState state;
        TDevicePtr selected = state.registry.Append("01");
        selected->range = 300;
        selected->streaming = streaming;
        state.registry.Append("02");
        state.searchMode = search;
        state.searchBaud = 9600;
        state.scan.firstAddress = 1;
        state.scan.lastAddress = 255;

        std::mt19937 random(20261222);
        TReplyContent content;
        int failures = 0;
        for (int i = 0; i < 100000; ++i) {
            const std::int32_t counted = selected->sampleCount.load();
            state.gate.Close();
            TRouted routed;
            try {
                routed = RouteDelivery(state, Delivery(random), "1", i % 2 == 0, content);
            } catch (const std::exception& failure) {
                QFAIL(failure.what());
            }
            if (routed.streamFailure) {
                ++failures;
                QCOMPARE(routed.device, selected);
            }
            QCOMPARE(bool(state.gate.IsOpen()), !bool(routed.streamFailure));
            QVERIFY(state.registry.Count() <= 255);
            // Counted before decoding: a frame that fails still counts, so only numbers
            // above the last sample may be missing.
            for (std::size_t k = 0; k < content.samples.size(); ++k)
                QCOMPARE(content.samples[k].number, counted + 1 + std::int32_t(k));
            QVERIFY(counted + std::int32_t(content.samples.size()) <= selected->sampleCount.load());
        }
        if (search) {
            QVERIFY(state.registry.Count() > 2);  // answers were taken
            std::set<QByteArray> addresses;       // one record an address at the pass's rate
            for (int i = 0; i < state.registry.Count(); ++i)
                if (state.registry.At(i)->baud == state.searchBaud)
                    QVERIFY2(addresses.insert(state.registry.At(i)->address).second,
                             state.registry.At(i)->address.constData());
        }
        if (streaming)
            QVERIFY(failures > 0);  // the mutations do reach the failing path
        else
            QCOMPARE(failures, 0);
    }
};

QTEST_GUILESS_MAIN(TestRoutingRobustness)
#include "test_routing_robustness.moc"
