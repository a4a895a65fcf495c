#pragma once
// The page "Журнал обмена": the traffic log of the line (pause, clear, a filter by
// address, hex on demand, saving to a text file), a request typed for the selected sensor
// as a terminal sends it, the adapter's echo setting, and the line's health per address
// with its hints.

#include "link/Port.h"
#include "operations/workers/TypedRequestWorker.h"
#include "protocol/Address.h"
#include "protocol/LineHealth.h"

#include <QTimer>
#include <QWidget>

#include <chrono>

namespace ds_link {
class TWatchedPort;
class TTrafficLog;
}  // namespace ds_link

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;
class QTableWidget;

namespace ui {

class TPanelHost;
class TTrafficModel;

class TTrafficPage final : public QWidget {
    Q_OBJECT

public:
    // How often the page takes in what the log and the health hold.
    static constexpr std::chrono::milliseconds kRefreshInterval{250};

    // `host` (the window) outlives the page.
    explicit TTrafficPage(TPanelHost& host, QWidget* parent = nullptr);

    // What the page shows and sets; set once, each outlives the page.
    void Bind(ds_link::TWatchedPort& link, ds_link::TTrafficLog& log, protocol::TLineHealth& health);
    // Sends the request field's text to the selected sensor (its button, and Enter in it).
    void SendRequest();
    // Beside the request field: the reply, or why there is none.
    void ShowRequestOutcome(const QString& text);
    static QString ProblemText(operations::TTypedProblem problem);
    // Takes in the new entries of the log and the health as it stands (the page does it
    // by itself every kRefreshInterval while shown, and when it is shown: the log keeps
    // what came meanwhile, so that a hidden page costs a stream or a bus nothing).
    void Refresh();
    // Writes the rows shown to a text file; false with the reason in `error`.
    bool SaveTo(const QString& path, QString* error = nullptr);
    const TTrafficModel& Model() const { return *model_; }

    static QString HintText(protocol::THealthHint hint, std::int32_t baud);
    // Why the filter refuses a text.
    static QString FilterProblemText(const QString& text, const protocol::TParsedAddress& parsed);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FitTables();
    void Pause(bool paused);
    void Clear();
    void Save();
    void FilterChanged();
    void ShowHealth(const protocol::THealthReport& report);
    void RequestEnded(bool timedOut);

    TPanelHost& host_;
    TTrafficModel* model_;
    QTableView* trafficView_ = nullptr;
    QTableWidget* healthTable_ = nullptr;
    QLineEdit* addressFilter_ = nullptr;
    QPushButton* pauseButton_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QCheckBox* hexBox_ = nullptr;
    QPushButton* resetHealthButton_ = nullptr;
    QComboBox* echoBox_ = nullptr;
    QLabel* noise_ = nullptr;
    QLabel* hints_ = nullptr;
    QLineEdit* requestEdit_ = nullptr;
    QPushButton* sendButton_ = nullptr;
    QLabel* requestOutcome_ = nullptr;
    QSpinBox* replyWindow_ = nullptr;
    QByteArray requestSent_;  // the typed request last sent, as typed
    QString filterTip_;       // the filter's own tooltip, shown while it takes its text
    ds_link::TWatchedPort* link_ = nullptr;
    ds_link::TTrafficLog* log_ = nullptr;
    protocol::TLineHealth* health_ = nullptr;
    std::uint64_t lastSequence_ = 0;
    QTimer refresh_;
};

}  // namespace ui
