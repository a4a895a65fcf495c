/*
 * Collects the stream's samples and statistics and paces the current-result label. Add stores a
 * batch and marks its last sample as pending; ShowLatest then puts it in the label, called from
 * Add itself, from the chart's Repainting signal or from the label's timer. Load replaces the
 * stream with a recording, and Clear empties the data for a new stream.
 */
#include "ui/StreamHistory.h"

#include "platform/NumberText.h"
#include "protocol/ReplyDecoder.h"
#include "ui/Chart.h"
#include "ui/Wording.h"

#include <QFontMetrics>
#include <QLabel>

#include <algorithm>

namespace ui {

using operations::TRecording;
using operations::TSampleBatch;
using operations::TSampleHistory;
using operations::TSampleRecord;
using operations::TStatisticsAccumulator;
using protocol::TSample;

TStreamHistory::TStreamHistory(QLabel& currentResult, const TChart& chart, QObject* parent)
    : QObject(parent), currentResult_(currentResult), chart_(chart)
{
    labelTimer_.setSingleShot(true);
    labelTimer_.setTimerType(Qt::PreciseTimer);
    labelTimer_.setInterval(kLabelInterval);
    connect(&labelTimer_, &QTimer::timeout, this, [this] {
        // With a repaint pending the sample is left to the Repainting handler, which can show it
        // now that the timer has run out.
        if (latestPending_ && !chart_.RepaintPending())
            ShowLatest(true);
    });
    connect(&chart_, &TChart::Repainting, this, [this] {
        if (latestPending_ && !labelTimer_.isActive())
            ShowLatest(false);
    });
}

void TStreamHistory::Add(const TSampleBatch& batch)
{
    // An empty batch has no last sample to take and must not change the range.
    if (batch.samples.empty())
        return;
    range_ = batch.range;
    samples_.Add(batch);
    for (const TSample& sample : batch.samples)
        wholeStream_.Add({sample.number, sample.raw, sample.value, batch.streamSeconds});
    latest_ = batch.samples.back();
    latestPending_ = true;
    // The first sample after a quiet spell at once; the others with the chart's next
    // repaint, or on the label's own timer while the chart stays as it is (paused).
    const bool quiet = !sinceShown_.isValid() || sinceShown_.elapsed() >= 2 * kLabelInterval.count();
    // Quiet means nothing shown for 32 ms, twice the interval. A running timer always defers the
    // sample, even then.
    if (!labelTimer_.isActive() && (quiet || !chart_.RepaintPending()))
        ShowLatest(true);
}

void TStreamHistory::Clear()
{
    if (samples_.Capacity() == TSampleHistory::kDefaultCapacity)
        samples_.Clear();
    else
        samples_.Reset(TSampleHistory::kDefaultCapacity);  // a recording's room goes
    wholeStream_ = TStatisticsAccumulator(1);
}

void TStreamHistory::Load(const TRecording& recording)
{
    // A recording longer than the default capacity gets room for all its samples; a shorter one
    // keeps the default.
    samples_.Reset(std::max(TSampleHistory::kDefaultCapacity, int(recording.samples.size())));
    wholeStream_ = TStatisticsAccumulator(1);
    for (const TSampleRecord& sample : recording.samples) {
        samples_.Add(sample);
        wholeStream_.Add(sample);
    }
    range_ = recording.range;
    // A recording has no current result: the label is cleared, not left with a value that
    // would pass for a live one, until the next stream.
    latestPending_ = false;
    currentResult_.clear();
}

void TStreamHistory::ShowLatest(bool paced)
{
    const QString text = SampleText(range_, latest_.raw, latest_.value, platform::DecimalSeparator());
    currentResult_.setText(text);
    if (currentResult_.font() != sizedFont_) {
        sizedFont_ = currentResult_.font();
        // An empty shape matches no text with characters in it, so a new font forces a new size.
        sizedShape_.clear();
        const QFontMetrics metrics(sizedFont_);
        tabularDigits_ = true;
        for (char digit = '1'; digit <= '9'; ++digit)
            tabularDigits_ =
                tabularDigits_ && metrics.horizontalAdvance(QChar(digit)) == metrics.horizontalAdvance(u'0');
    }
    QString shape = text;
    for (QChar& c : shape)
        if (c.isDigit())
            c = u'0';
    // "12.345" and "13.901" share the shape "00.000" and keep the size; going from "9.99" to
    // "10.01" changes it. If digit widths differ, the label is sized each time.
    if (!tabularDigits_ || shape != sizedShape_) {
        currentResult_.adjustSize();
        sizedShape_ = tabularDigits_ ? shape : QString();
    }
    latestPending_ = false;
    sinceShown_.start();
    // Without pacing the timer stays stopped, so the next chart repaint may show a sample at once.
    if (paced)
        labelTimer_.start();
}

}  // namespace ui
