// Cost of the live chart: one stream frame (delete the oldest, add a point) on a full
// series, and one paint of the full 500-point chart at its designed size.
#include "ui/Chart.h"

#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>
#include <cmath>

using namespace ui;

namespace {

void FillLikeAStream(TChart& chart, int frames)
{
    for (int n = 1; n <= frames; ++n) {
        if (n > TLineSeries::kCapacity)
            chart.Series().Delete(0);
        chart.Series().AddXY(n, 50 + 40 * std::sin(n / 30.0));
    }
}

void StreamFrameOnFullSeries(benchmark::State& state)
{
    TChart chart;
    FillLikeAStream(chart, TLineSeries::kCapacity);
    int n = TLineSeries::kCapacity;
    for (auto _ : state) {
        ++n;
        chart.Series().Delete(0);
        chart.Series().AddXY(n, n % 100);
    }
    benchmark::DoNotOptimize(chart.Series().Count());
}
BENCHMARK(StreamFrameOnFullSeries);

void PaintFullChart(benchmark::State& state)
{
    TChart chart;
    chart.resize(553, 297);
    chart.LeftAxis().SetMaximum(100);
    chart.LeftAxis().SetMinimum(0);
    FillLikeAStream(chart, 1000);
    QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        chart.render(&image);
    benchmark::DoNotOptimize(image.bits());
}
BENCHMARK(PaintFullChart)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
