#pragma once
// "Статистика" beside the stream's chart: of the samples the chart shows or of the whole
// stream, as the user chooses, shown anew at most kInterval after a change. Window's
// thread only.

#include "operations/StreamStatistics.h"

#include <QGroupBox>
#include <QTimer>

#include <chrono>
#include <functional>
#include <vector>

class QComboBox;
class QLabel;

namespace ui {

class TChart;
class TStreamHistory;

class TStatisticsBox final : public QGroupBox {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kInterval{200};  // 5 times a second

    // Over the samples of `history` that `chart` shows; both outlive the box.
    TStatisticsBox(const TStreamHistory& history, const TChart& chart, QWidget* parent);

    // The samples or the chart's view changed.
    void Changed();
    // The statistics as the box shows them now.
    operations::TStreamStatistics Shown() const;
    bool WholeStream() const;
    void SetWholeStream(bool whole);

    // Told each time the box has shown its figures anew.
    std::function<void()> OnShown;

private:
    void Show();

    const TStreamHistory& history_;
    const TChart& chart_;
    QComboBox* scope_;
    std::vector<QLabel*> values_;
    QTimer timer_;
};

}  // namespace ui
