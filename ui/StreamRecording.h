#pragma once
// "Запись в файл…" beside the stream's chart: the stream's samples into a CSV file from the
// click until the next click, the stream's stop, a new stream or a failure; its button
// and its status line. Window's thread only.

#include "operations/SampleCsv.h"
#include "operations/Views.h"

#include <QObject>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;
class QWidget;

namespace ui {

class TPanelHost;

class TStreamRecording final : public QObject {
    Q_OBJECT

public:
    enum class TEnd { Clicked, StreamRestarted, StreamStopped };

    // Places its button and its status line on `panel`, after the widgets already there.
    TStreamRecording(QWidget& panel, TPanelHost& host);
    ~TStreamRecording() override;

    // Asks for the file to record to; empty when the user cancels.
    std::function<QString()> ChooseFile;

    // Starts recording into `path`; returns what went wrong, empty when it records.
    QString Start(const QString& path);
    // Ends a recording that runs, saying why.
    void End(TEnd why);
    bool IsOn() const { return csv_.IsOpen(); }
    // The button's click: a recording ends, else one starts in a file the user chooses.
    void Toggle();
    // Only while a stream runs can a recording start.
    void SetStreamLive(bool live);
    bool CanToggle() const { return IsOn() || streamLive_; }
    QString ToggleText() const;

    void Add(const operations::TSampleBatch& batch) { csv_.Add(batch); }
    // The rows written so far, in the status line.
    void ShowRows();
    // A recording opened in the chart, in the status line.
    void ShowOpened(const QString& path, std::int64_t rows);
    const operations::TSampleCsv& Csv() const { return csv_; }

private:
    void Ended(const QString& status);
    // `text` with the file's name in place of %1, shortened in the middle to fit the line:
    // the rest (the count of rows) is never cut.
    void ShowStatus(const QString& text, const QString& path);
    void ShowButton();

    TPanelHost& host_;
    QPushButton* button_;
    QLabel* status_;
    operations::TSampleCsv csv_;
    bool streamLive_ = false;
};

}  // namespace ui
