/*
 * Runs the CSV recording of a stream and mirrors its state in a button and a status line. Toggle
 * or Start opens the file, batches pass straight to csv_, and End or a write failure leads to
 * Ended, which closes the file and reports the rows. Whether a recording runs is asked of csv_
 * itself, so ShowButton has to follow each open and close.
 */
#include "ui/StreamRecording.h"

#include "ui/FileErrorText.h"
#include "ui/PanelHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace ui {

TStreamRecording::TStreamRecording(QWidget& panel, TPanelHost& host)
    : QObject(&panel), host_(host), button_(new QPushButton(&panel)), status_(new QLabel(&panel))
{
    button_->setObjectName(QStringLiteral("RecordButton"));
    button_->setGeometry(112, 0, 129, 25);
    connect(button_, &QPushButton::clicked, this, &TStreamRecording::Toggle);
    // Two lines: a long reason and the count of rows are both shown whole.
    status_->setObjectName(QStringLiteral("RecordStatus"));
    status_->setGeometry(8, 28, 250, 26);
    status_->setWordWrap(true);
    status_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    csv_.OnFailure = [this](const platform::TFileFailure& failure) {
        Ended(tr("Запись остановлена из-за ошибки"));
        host_.ShowError(tr("Запись в файл «%1» остановлена: %2. В файле остались строки, записанные до этого")
                            .arg(QDir::toNativeSeparators(failure.path), ReasonText(failure)));
    };
    // The window closes: what was recorded reaches the file before the event loop ends.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { End(TEnd::Clicked); });
    ShowButton();
}

// Closes the file directly instead of through End, so that teardown does not touch the button, the
// label or the host.
TStreamRecording::~TStreamRecording() { csv_.Close(); }

QString TStreamRecording::Start(const QString& path)
{
    const auto failure = csv_.Open(path);
    if (!failure)
        ShowStatus(tr("Запись: %1"), path);
    ShowButton();
    return failure ? WriteFailureText(*failure) : QString();
}

void TStreamRecording::End(TEnd why)
{
    // Callers do not ask first: a stream's stop or the application's quit may find no recording,
    // and the last status must then stay.
    if (!IsOn())
        return;
    switch (why) {
    case TEnd::Clicked:
        Ended(tr("Запись остановлена"));
        return;
    case TEnd::StreamRestarted:
        Ended(tr("Запись остановлена: поток запущен заново"));
        return;
    case TEnd::StreamStopped:
        Ended(tr("Запись остановлена вместе с потоком"));
        return;
    }
}

void TStreamRecording::Ended(const QString& status)
{
    // Read before Close, so the count does not rely on what closing leaves in csv_. The button
    // follows Close because its text depends on IsOn; the error comes last, when the panel already
    // shows the stopped state.
    const std::int64_t rows = csv_.Rows();
    const auto failure = csv_.Close();
    status_->setText(tr("%1, строк: %2").arg(status).arg(rows));
    ShowButton();
    if (failure)
        host_.ShowError(WriteFailureText(*failure));
}

void TStreamRecording::Toggle()
{
    if (IsOn()) {
        End(TEnd::Clicked);
        return;
    }
    const QString path = ChooseFile ? ChooseFile() : QString();
    if (path.isEmpty())
        return;
    if (const QString error = Start(path); !error.isEmpty())
        host_.ShowError(error);
}

void TStreamRecording::SetStreamLive(bool live)
{
    if (live == streamLive_)
        return;
    streamLive_ = live;
    ShowButton();
}

QString TStreamRecording::ToggleText() const { return IsOn() ? tr("Остановить запись") : tr("Запись в файл…"); }

void TStreamRecording::ShowRows()
{
    // The two-argument arg fills both markers at once and puts %1 back in place of itself, so
    // ShowStatus can insert the name after measuring the rest.
    if (IsOn())
        ShowStatus(tr("Запись: %1, строк: %2").arg(QStringLiteral("%1"), QString::number(csv_.Rows())), csv_.Path());
}

void TStreamRecording::ShowOpened(const QString& path, std::int64_t rows)
{
    ShowStatus(tr("Открыта запись %1, строк: %2").arg(QStringLiteral("%1"), QString::number(rows)), path);
}

void TStreamRecording::ShowStatus(const QString& text, const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const QFontMetrics metrics = status_->fontMetrics();
    // The name gets what the rest of the text leaves: if that takes 170 pixels of the 250, 80
    // remain. A rest wider than the label makes the room negative, hence the floor of 0 below.
    const int room = status_->width() - metrics.horizontalAdvance(QString(text).remove(QStringLiteral("%1")));
    const QString shown = text.arg(metrics.elidedText(name, Qt::ElideMiddle, std::max(room, 0)));
    if (status_->text() != shown)
        status_->setText(shown);
    status_->setToolTip(QDir::toNativeSeparators(path));
}

void TStreamRecording::ShowButton()
{
    button_->setText(ToggleText());
    button_->setEnabled(CanToggle());
}

}  // namespace ui
