#pragma once
// The page "Поток результатов": the operations' stream view, its start and stop buttons,
// the chart's axis and series, and the chart tools beside the chart (ui/StreamPanel.h).
// Made by the window, handed its controls; runs on the window's thread.

#include "operations/Views.h"

#include <QObject>

class QLabel;
class QPushButton;
class QWidget;

namespace ui {

class TChart;
class TPanelHost;
class TRadioGroup;
class TStreamPanel;

class TStreamPage final : public QObject, public operations::TStreamView {
    Q_OBJECT

public:
    struct TControls {
        QPushButton& start;
        QPushButton& stop;
        QLabel& status;
        QLabel& badFrames;  // the count of frames that did not decode
        QLabel& currentResult;
        TChart& chart;
        TRadioGroup& distanceOrigin;
    };
    // The page owns the panel; the chart tools are put on it at once.
    TStreamPage(QWidget& page, const TControls& controls, TPanelHost& host);

    TStreamPanel& Tools() const { return *tools_; }
    void ShowStatus(const QString& text);
    void ResetStatus();

    // TStreamView
    void ShowStreamStatus(operations::TStreamStatus status) override;
    operations::TDistanceOrigin DistanceOrigin() const override;
    void FixAxis() override;
    void SetAxisLimits(double minimum, double maximum) override;
    void ClearSamples() override;
    void AddSamples(const operations::TSampleBatch& batch) override;
    void StreamFrameFailed(const operations::TFailure& failure, int failures) override;

private:
    TControls controls_;
    TPanelHost& host_;
    TStreamPanel* tools_;  // a child of the page
};

}  // namespace ui
