#pragma once
// The page "Защелкивание результата" and the power state beside the power buttons: the
// operations' result view, the latch page's three buttons and its log. Made by the
// window, handed its controls; runs on the window's thread.

#include "operations/Views.h"

#include <QObject>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace ui {

class TPanelHost;
class TResultLabel;

class TLatchPanel final : public QObject, public operations::TResultView {
    Q_OBJECT

public:
    struct TControls {
        QLabel& powerStatus;  // on the page "Найти датчик"
        QLabel& status;
        QPushButton& latch;
        QPushButton& readLatched;
        QPushButton& readLast;
        TResultLabel& latchedResult;
        TResultLabel& lastResult;
        QPlainTextEdit& log;
    };
    // The page owns the panel.
    TLatchPanel(QWidget& page, const TControls& controls, TPanelHost& host);

    void ShowStatus(const QString& text);
    // The latch page's caption and the power state's.
    void ResetStatus();

    // TResultView
    void PowerSwitched(bool on) override;
    void ResultLatched() override;
    void ResultRead(operations::TResultKind kind, const protocol::TResult& result) override;

private:
    void Log(const QString& line);

    TControls controls_;
    TPanelHost& host_;
};

}  // namespace ui
