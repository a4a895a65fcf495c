#pragma once
// The window's line tools: the page "Журнал обмена", the status line in the free space
// above the pages (it says when the port vanished or was opened again), and the port box
// following adapters and offering network ports.

#include "link/LinkPort.h"

#include <QObject>

class QLabel;
class TMainWindow;
class TLineHealth;
class TPortBox;
class TTrafficPage;
namespace serial {
class TMonitoredLink;
class TTrafficLog;
}  // namespace serial

class TLineTools final : public QObject {
    Q_OBJECT

public:
    // Adds them to the form, after its own controls.
    explicit TLineTools(TMainWindow& form);

    // What they show and set; set once, each outlives the form.
    void Bind(serial::TMonitoredLink& link, serial::TTrafficLog& log, TLineHealth& health);
    // The link's report of its port, once each time.
    void ShowLineEvent(TLinkPort::TLineEvent event, const QString& device);

    TTrafficPage& Page() { return *page_; }
    QLabel& StatusLine() { return *status_; }
    TPortBox& PortBox() { return *portBox_; }

private:
    TTrafficPage* page_;
    QLabel* status_;
    TPortBox* portBox_;
};
