#pragma once
// The window's line tools: the page "Журнал обмена", the status line in the free space
// above the pages (it says when the port vanished or was opened again), and the port box
// following adapters and offering network ports.

#include "link/Port.h"

#include <QObject>

class QComboBox;
class QLabel;
class QTabWidget;
class QWidget;

namespace protocol {
class TLineHealth;
}  // namespace protocol
namespace ds_link {
class TWatchedPort;
class TTrafficLog;
}  // namespace ds_link

namespace ui {

class TPanelHost;
class TPortBox;
class TTrafficPage;

class TLineTools final : public QObject {
    Q_OBJECT

public:
    // Adds them to the window, after its own controls: the traffic page after the last of
    // `pages`, the status line on the window, and the following of the port box `ports`.
    // `host` is the window's, for the page's requests.
    TLineTools(QWidget& window, TPanelHost& host, QTabWidget& pages, QComboBox& ports);

    // What they show and set; set once, each outlives the form.
    void Bind(ds_link::TWatchedPort& link, ds_link::TTrafficLog& log, protocol::TLineHealth& health);
    // The link's report of its port, once each time.
    void ShowLineEvent(ds_link::TPort::TLineEvent event, const QString& device);

    TTrafficPage& Page() { return *page_; }
    QLabel& StatusLine() { return *status_; }
    TPortBox& PortBox() { return *portBox_; }

private:
    TTrafficPage* page_;
    QLabel* status_;
    TPortBox* portBox_;
};

}  // namespace ui
