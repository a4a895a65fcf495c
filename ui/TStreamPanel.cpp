#include "ui/TStreamPanel.h"

#include "platform/NumberText.h"
#include "protocol/ReplyDecoder.h"
#include "ui/FileErrorText.h"
#include "ui/MainWindow.h"
#include "ui/TChart.h"
#include "ui/WindowSettings.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>

#include <cmath>

namespace ui {

using operations::TSampleBatch;
using operations::TSampleRecord;
using operations::TStatisticsAccumulator;
using operations::TStreamStatistics;
using operations::TStreamStatus;
using protocol::SampleText;
using protocol::TSample;

namespace {

const QString kNone = QStringLiteral("—");

// The statistics rows, in the order shown.
const char* const kStatisticsCaptions[] = {
    QT_TRANSLATE_NOOP("ui::TStreamPanel", "Отсчетов:"),
    QT_TRANSLATE_NOOP("ui::TStreamPanel", "Частота:"),
    QT_TRANSLATE_NOOP("ui::TStreamPanel", "Минимум:"),
    QT_TRANSLATE_NOOP("ui::TStreamPanel", "Максимум:"),
    QT_TRANSLATE_NOOP("ui::TStreamPanel", "Среднее:"),
    QT_TRANSLATE_NOOP("ui::TStreamPanel", "СКО:"),
    QT_TRANSLATE_NOOP("ui::TStreamPanel", "Вне диапазона:"),
    QT_TRANSLATE_NOOP("ui::TStreamPanel", "Потеряно / с ошибкой:"),
};

}  // namespace

TStreamPanel::TStreamPanel(TMainWindow& form) : QWidget(form.ui.TabSheet2), form_(form)
{
    setObjectName(QStringLiteral("StreamPanel"));
    setGeometry(600, 160, 260, 232);
    BuildControls();

    TChart& chart = *form_.ui.Chart1;
    // A click gives the chart the keys that scroll it. Set after the form's tab order,
    // which a chart without focus leaves where it was designed.
    chart.setFocusPolicy(Qt::ClickFocus);
    chart.SetHistory(&history_);
    chart.SetReadoutText([this](const TSampleRecord& sample) {
        const QChar separator = platform::DecimalSeparator();
        return tr("№ %1   %2 с   %3")
            .arg(sample.number)
            .arg(platform::FloatToStrFixed(sample.seconds, 10, 3, separator),
                 SampleText(range_, sample.raw, sample.value, separator));
    });
    connect(&chart, &TChart::ViewChanged, this, [this] {
        UpdateButtons();
        StatisticsChanged();
    });
    connect(&chart, &TChart::ContextMenuRequested, this, &TStreamPanel::ShowMenu);

    labelTimer_.setSingleShot(true);
    labelTimer_.setTimerType(Qt::PreciseTimer);
    labelTimer_.setInterval(kLabelInterval);
    connect(&labelTimer_, &QTimer::timeout, this, [this] {
        if (latestPending_)
            ShowLatestSample();
    });
    statisticsTimer_.setSingleShot(true);
    statisticsTimer_.setInterval(kStatisticsInterval);
    connect(&statisticsTimer_, &QTimer::timeout, this, &TStreamPanel::ShowStatistics);

    recording_.OnFailure = [this](const platform::TFileFailure& failure) {
        RecordingEnded(tr("Запись остановлена из-за ошибки"));
        form_.ShowError(tr("Запись в файл «%1» остановлена: %2. В файле остались строки, записанные до этого")
                            .arg(QDir::toNativeSeparators(failure.path), ReasonText(failure)));
    };
    // The window closes: what was recorded reaches the file before the event loop ends.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &TStreamPanel::StopRecording);
    ChooseFile = [this](TFileKind kind) { return DefaultFileChooser(kind); };
    ShowStatistics();
    UpdateButtons();
}

TStreamPanel::~TStreamPanel() { recording_.Close(); }

void TStreamPanel::BuildControls()
{
    pauseButton_ = new QPushButton(this);
    pauseButton_->setObjectName(QStringLiteral("PauseButton"));
    pauseButton_->setGeometry(8, 0, 97, 25);
    connect(pauseButton_, &QPushButton::clicked, this, &TStreamPanel::TogglePause);

    recordButton_ = new QPushButton(this);
    recordButton_->setObjectName(QStringLiteral("RecordButton"));
    recordButton_->setGeometry(112, 0, 129, 25);
    connect(recordButton_, &QPushButton::clicked, this, &TStreamPanel::RecordClicked);

    recordStatus_ = new QLabel(this);
    recordStatus_->setGeometry(8, 30, 250, 13);

    auto* group = new QGroupBox(tr("Статистика"), this);
    group->setGeometry(0, 50, 260, 182);
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(8, 4, 8, 6);
    grid->setVerticalSpacing(1);
    statisticsScope_ = new QComboBox(group);
    statisticsScope_->addItems({tr("Отсчеты на графике"), tr("Весь поток")});
    connect(statisticsScope_, &QComboBox::currentIndexChanged, this, &TStreamPanel::ShowStatistics);
    grid->addWidget(statisticsScope_, 0, 0, 1, 2);
    int row = 1;
    for (const char* caption : kStatisticsCaptions) {
        grid->addWidget(new QLabel(tr(caption), group), row, 0);
        auto* value = new QLabel(group);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(value, row++, 1);
        statisticsValues_.push_back(value);
    }
}

// ---- from the stream view ----

void TStreamPanel::SamplesAdded(const TSampleBatch& batch)
{
    if (batch.samples.empty())
        return;
    streamLive_ = true;
    range_ = batch.range;
    history_.Add(batch);
    for (const TSample& sample : batch.samples)
        wholeStream_.Add({sample.number, sample.raw, sample.value, batch.streamSeconds});
    recording_.Add(batch);
    if (batch.range > 0)
        form_.ui.Chart1->SetSensorLimits(batch.nearLimitValue, batch.rangeEndValue);

    latest_ = batch.samples.back();
    latestPending_ = true;
    if (!labelTimer_.isActive())
        ShowLatestSample();
    StatisticsChanged();
    if (!recordButton_->isEnabled())
        UpdateButtons();
}

// At most once per screen frame: the first sample after a quiet frame at once, the
// others when the frame is over.
void TStreamPanel::ShowLatestSample()
{
    QLabel* label = form_.ui.Label5;
    label->setText(SampleText(range_, latest_.raw, latest_.value, platform::DecimalSeparator()));
    label->adjustSize();
    latestPending_ = false;
    labelTimer_.start();
}

void TStreamPanel::StreamStarted()
{
    if (Recording())
        RecordingEnded(tr("Запись остановлена: поток запущен заново"));
    history_.Clear();
    wholeStream_ = TStatisticsAccumulator(1);
    streamLive_ = true;
    form_.ui.Chart1->ResetView();
    StatisticsChanged();
    UpdateButtons();
}

void TStreamPanel::StatusShown(TStreamStatus status)
{
    if (status != TStreamStatus::Stopped)
        return;
    streamLive_ = false;
    if (Recording())
        RecordingEnded(tr("Запись остановлена вместе с потоком"));
    UpdateButtons();
}

// ---- pause ----

void TStreamPanel::TogglePause()
{
    TChart& chart = *form_.ui.Chart1;
    if (chart.Paused())
        chart.Resume();
    else
        chart.Pause();
}

// ---- recording ----

QString TStreamPanel::StartRecording(const QString& path)
{
    const auto failure = recording_.Open(path);
    if (!failure)
        recordStatus_->setText(tr("Запись: %1").arg(QFileInfo(path).fileName()));
    UpdateButtons();
    return failure ? WriteFailureText(*failure) : QString();
}

void TStreamPanel::StopRecording()
{
    if (Recording())
        RecordingEnded(tr("Запись остановлена"));
}

void TStreamPanel::RecordingEnded(const QString& status)
{
    const std::int64_t rows = recording_.Rows();
    const auto failure = recording_.Close();
    recordStatus_->setText(tr("%1, строк: %2").arg(status).arg(rows));
    UpdateButtons();
    if (failure)
        form_.ShowError(WriteFailureText(*failure));
}

void TStreamPanel::RecordClicked()
{
    if (Recording()) {
        StopRecording();
        return;
    }
    const QString path = ChooseFile(TFileKind::Recording);
    if (path.isEmpty())
        return;
    if (const QString error = StartRecording(path); !error.isEmpty())
        form_.ShowError(error);
}

// ---- the picture ----

std::optional<platform::TFileFailure> TStreamPanel::SaveImage(const QString& path, int scale)
{
    const QImage image = form_.ui.Chart1->RenderImage(scale);
    platform::TFileSaver saver(path);
    if (saver.Open())
        saver.Commit(image.save(&saver.Device(), "PNG"));
    return saver.Failure();
}

void TStreamPanel::SaveImageClicked(int scale)
{
    const QString path = ChooseFile(TFileKind::Image);
    if (path.isEmpty())
        return;
    if (const auto failure = SaveImage(path, scale))
        form_.ShowError(WriteFailureText(*failure));
}

QString TStreamPanel::DefaultFileChooser(TFileKind kind)
{
    const bool recording = kind == TFileKind::Recording;
    const QString folderKind = recording ? QStringLiteral("recordings") : QStringLiteral("images");
    QString folder = form_.Settings().Folder(folderKind);
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString suggested = QDir(folder).filePath((recording ? tr("поток-") : tr("график-")) + stamp +
                                                    (recording ? QStringLiteral(".csv") : QStringLiteral(".png")));
    const QString path =
        QFileDialog::getSaveFileName(&form_, recording ? tr("Запись в файл") : tr("Сохранить изображение"), suggested,
                                     recording ? tr("Файлы CSV (*.csv)") : tr("Изображения PNG (*.png)"));
    if (!path.isEmpty())
        form_.Settings().Remember(folderKind, path);
    return path;
}

// ---- the menu ----

void TStreamPanel::ShowMenu(const QPoint& globalPosition)
{
    TChart& chart = *form_.ui.Chart1;
    QMenu menu(&form_);
    menu.addAction(chart.Paused() ? tr("Продолжить") : tr("Пауза"), this, &TStreamPanel::TogglePause);
    menu.addAction(tr("Вернуться к живому графику"), &chart, &TChart::ResetView);
    menu.addSeparator();
    QAction* record = menu.addAction(Recording() ? tr("Остановить запись") : tr("Запись в файл…"), this,
                                     &TStreamPanel::RecordClicked);
    record->setEnabled(recordButton_->isEnabled());
    menu.addAction(tr("Сохранить изображение…"), this, [this] { SaveImageClicked(1); });
    menu.addAction(tr("Сохранить изображение (2x)…"), this, [this] { SaveImageClicked(2); });
    menu.addSeparator();
    QAction* whole = menu.addAction(tr("Статистика за весь поток"));
    whole->setCheckable(true);
    whole->setChecked(statisticsScope_->currentIndex() == 1);
    connect(whole, &QAction::toggled, this, &TStreamPanel::SetWholeStreamStatistics);
    menu.exec(globalPosition);
}

void TStreamPanel::UpdateButtons()
{
    pauseButton_->setText(form_.ui.Chart1->Paused() ? tr("Продолжить") : tr("Пауза"));
    recordButton_->setText(Recording() ? tr("Остановить запись") : tr("Запись в файл…"));
    recordButton_->setEnabled(Recording() || streamLive_);
}

// ---- statistics ----

void TStreamPanel::SetWholeStreamStatistics(bool whole) { statisticsScope_->setCurrentIndex(whole ? 1 : 0); }

void TStreamPanel::StatisticsChanged()
{
    if (!statisticsTimer_.isActive())
        statisticsTimer_.start();
}

TStreamStatistics TStreamPanel::ShownStatistics() const
{
    if (statisticsScope_->currentIndex() == 1)
        return wholeStream_.Result();
    const TChartSpan shown = form_.ui.Chart1->ShownTime();
    return StatisticsOf(history_, history_.LowerBound(shown.low),
                        history_.LowerBound(std::nextafter(shown.high, HUGE_VAL)));
}

QString TStreamPanel::Millimetres(double value) const
{
    return SampleText(range_, 0, value, platform::DecimalSeparator());  // the decimals of Label5
}

void TStreamPanel::ShowStatistics()
{
    const TStreamStatistics statistics = ShownStatistics();
    const QChar separator = platform::DecimalSeparator();
    const auto millimetres = [&](const std::optional<double>& value) { return value ? Millimetres(*value) : kNone; };
    const QString texts[] = {
        QString::number(statistics.count),
        statistics.rate ? platform::FloatToStrFixed(*statistics.rate, 10, 1, separator) + tr(" кадр/с") : kNone,
        millimetres(statistics.minimum),
        millimetres(statistics.maximum),
        millimetres(statistics.mean),
        millimetres(statistics.deviation),
        QString::number(statistics.outOfRange),
        QString::number(statistics.missing),
    };
    for (std::size_t i = 0; i < statisticsValues_.size(); ++i)
        if (statisticsValues_[i]->text() != texts[i])
            statisticsValues_[i]->setText(texts[i]);
    if (Recording())
        recordStatus_->setText(
            tr("Запись: %1, строк: %2").arg(QFileInfo(recording_.Path()).fileName()).arg(recording_.Rows()));
}

}  // namespace ui
