#pragma once
// What the stream page keeps of the stream: the samples behind the chart (the history the
// paused chart scrolls through), the whole stream's statistics, the streaming sensor's
// range, and the newest sample of the stream in the current-result label, set at most once
// per screen frame: with the chart's repaint while the chart follows the stream, so that
// both are painted in one pass. Window's thread only.

#include "operations/SampleCsv.h"
#include "operations/SampleHistory.h"
#include "operations/StreamStatistics.h"
#include "operations/Views.h"

#include <QElapsedTimer>
#include <QFont>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

class QLabel;

namespace ui {

class TChart;

class TStreamHistory final : public QObject {
public:
    static constexpr std::chrono::milliseconds kLabelInterval{16};  // one screen frame

    // `currentResult` and `chart` (the stream's) outlive this object.
    TStreamHistory(QLabel& currentResult, const TChart& chart, QObject* parent);

    // A batch of the stream; an empty one changes nothing.
    void Add(const operations::TSampleBatch& batch);
    // A new stream starts: nothing of the last one (or of a recording) is kept.
    void Clear();
    // The samples of a recording read back in place of the stream's, all of them kept; the
    // current-result label is emptied.
    void Load(const operations::TRecording& recording);

    const operations::TSampleHistory& Samples() const { return samples_; }
    const operations::TStatisticsAccumulator& WholeStream() const { return wholeStream_; }
    double Range() const { return range_; }  // of the streaming sensor, mm

private:
    // `paced`: the label's own timer paces the next.
    void ShowLatest(bool paced);

    QLabel& currentResult_;
    const TChart& chart_;
    operations::TSampleHistory samples_;
    operations::TStatisticsAccumulator wholeStream_{1};
    double range_ = 0;
    // The newest sample, shown at most once per kLabelInterval.
    protocol::TSample latest_{};
    bool latestPending_ = false;
    QTimer labelTimer_;
    QElapsedTimer sinceShown_;
    // The label's size follows its text's width. With digits of one width (as in the
    // fonts a window uses) a text whose digits alone changed keeps the width, and the
    // label its size: the text's shape (digits as 0) of the last size taken.
    QString sizedShape_;
    QFont sizedFont_;
    bool tabularDigits_ = false;
};

}  // namespace ui
