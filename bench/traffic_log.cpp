// Cost of the line tools on the stream's path: one delivery of a stream batch (40 ms of
// frames at 115200 baud) through the monitored line to its receiver, with the traffic log
// and the line's health watching and without them; and one request with its reply.
#include "link/Port.h"
#include "link/TrafficLog.h"
#include "link/WatchedPort.h"
#include "protocol/LineHealth.h"
#include "protocol/RunState.h"

#include <benchmark/benchmark.h>

using namespace protocol;
using namespace ds_link;

namespace {

// A line that hands each delivery straight to the receiver.
class TDirectLine final : public TPort {
public:
    bool Open() override { return true; }
    void Close() override {}
    void SetSpeed(std::int32_t) override {}
    std::int32_t Speed() const override { return 115200; }
    void ChoosePort(const QString&) override {}
    bool Send(const QByteArray&) override { return true; }
    void SetReceiver(TReceiver receiver) override { receiver_ = std::move(receiver); }
    void Deliver(const QByteArray& delivery) { receiver_(delivery); }

private:
    TReceiver receiver_;
};

QByteArray StreamBatch()
{
    QByteArray batch;
    for (int i = 0; batch.size() < 460; ++i)  // 40 ms at 115200: 66 frames of 7 bytes
        batch += "!" + QByteArray::number(10000 + i) + "\r";
    return batch;
}

// The direct line behind the monitored line, with the log and the health watching or not.
struct TWatchedLine {
    explicit TWatchedLine(bool watched) : monitored(line)
    {
        if (watched) {
            monitored.AddSink(log);
            monitored.AddSink(health);
        }
    }
    TDirectLine line;
    ds_link::TWatchedPort monitored;
    ds_link::TTrafficLog log;
    protocol::TRunState runState;
    TLineHealth health{runState};
};

const char* Label(bool watched) { return watched ? "log and health on" : "log and health off"; }

void StreamDelivery(benchmark::State& state)
{
    const bool watched = state.range(0) != 0;
    TWatchedLine w(watched);
    std::size_t received = 0;
    w.monitored.SetReceiver([&received](const QByteArray& delivery) { received += std::size_t(delivery.size()); });
    w.monitored.Open();
    const QByteArray batch = StreamBatch();
    for (auto _ : state)
        w.line.Deliver(batch);
    benchmark::DoNotOptimize(received);
    state.SetLabel(Label(watched));
}
BENCHMARK(StreamDelivery)->Arg(0)->Arg(1);

void RequestAndReply(benchmark::State& state)
{
    const bool watched = state.range(0) != 0;
    TWatchedLine w(watched);
    w.monitored.SetReceiver([](const QByteArray&) {});
    w.monitored.Open();
    const QByteArray request = "#01LR\r";
    const QByteArray reply = "!01LR12345\r";
    for (auto _ : state) {
        w.monitored.Send(request);
        w.line.Deliver(reply);
    }
    state.SetLabel(Label(watched));
}
BENCHMARK(RequestAndReply)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
