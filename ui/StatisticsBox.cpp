/*
 * Shows the figures of a sample stream, either for the part visible in the chart or for the whole
 * stream. Changed only starts a timer; when it runs out, Show computes the figures through Shown
 * and updates the labels. Choosing another scope calls Show directly. The figures are taken from
 * the history and the chart at that moment, so nothing is cached here.
 */
#include "ui/StatisticsBox.h"

#include "platform/NumberText.h"
#include "protocol/ReplyDecoder.h"
#include "ui/Chart.h"
#include "ui/StreamHistory.h"
#include "ui/Wording.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

#include <cmath>

namespace ui {

using operations::TStreamStatistics;

namespace {

// Stands for a figure that the statistics leave empty.
const QString kNone = QStringLiteral("—");

// The rows, in the order shown.
const char* const kCaptions[] = {
    QT_TRANSLATE_NOOP("ui::TStatisticsBox", "Отсчетов:"),
    QT_TRANSLATE_NOOP("ui::TStatisticsBox", "Частота:"),
    QT_TRANSLATE_NOOP("ui::TStatisticsBox", "Минимум:"),
    QT_TRANSLATE_NOOP("ui::TStatisticsBox", "Максимум:"),
    QT_TRANSLATE_NOOP("ui::TStatisticsBox", "Среднее:"),
    QT_TRANSLATE_NOOP("ui::TStatisticsBox", "СКО:"),
    QT_TRANSLATE_NOOP("ui::TStatisticsBox", "Вне диапазона:"),
    QT_TRANSLATE_NOOP("ui::TStatisticsBox", "Потеряно / с ошибкой:"),
};

}  // namespace

TStatisticsBox::TStatisticsBox(const TStreamHistory& history, const TChart& chart, QWidget* parent)
    : QGroupBox(tr("Статистика"), parent), history_(history), chart_(chart), scope_(new QComboBox(this))
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 4, 8, 6);
    grid->setVerticalSpacing(1);
    scope_->addItems({tr("Отсчеты на графике"), tr("Весь поток")});
    // Connected after the items are added, since adding the first one changes the index and would
    // call Show before the labels exist.
    connect(scope_, &QComboBox::currentIndexChanged, this, &TStatisticsBox::Show);
    grid->addWidget(scope_, 0, 0, 1, 2);
    int row = 1;
    for (const char* caption : kCaptions) {
        grid->addWidget(new QLabel(tr(caption), this), row, 0);
        auto* value = new QLabel(this);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(value, row++, 1);
        values_.push_back(value);
    }
    timer_.setSingleShot(true);
    timer_.setInterval(kInterval);
    connect(&timer_, &QTimer::timeout, this, &TStatisticsBox::Show);
    // Reads the history and the chart at once, so both must be fully built before the box.
    Show();
}

void TStatisticsBox::Changed()
{
    // A running timer is not restarted; otherwise a steady flow of changes would keep putting the
    // update off.
    if (!timer_.isActive())
        timer_.start();
}

// Index 1 is the second item added in the constructor; the two orders must agree.
bool TStatisticsBox::WholeStream() const { return scope_->currentIndex() == 1; }

void TStatisticsBox::SetWholeStream(bool whole) { scope_->setCurrentIndex(whole ? 1 : 0); }

TStreamStatistics TStatisticsBox::Shown() const
{
    if (WholeStream())
        return history_.WholeStream().Result();
    const operations::TSampleHistory& samples = history_.Samples();
    const TChartSpan shown = chart_.ShownTime();
    // The chart's positions index the history's samples, so both must describe the same data. The
    // end is looked up just above shown.high, so that a sample exactly on the right edge still
    // counts.
    return StatisticsOf(samples, chart_.HistoryLowerBound(shown.low),
                        chart_.HistoryLowerBound(std::nextafter(shown.high, HUGE_VAL)));
}

void TStatisticsBox::Show()
{
    const TStreamStatistics statistics = Shown();
    const QChar separator = platform::DecimalSeparator();
    // In the decimals of the current result.
    const auto millimetres = [&](const std::optional<double>& value) {
        return value ? SampleText(history_.Range(), 0, *value, separator) : kNone;
    };
    // Must match kCaptions in number and order, because the loop below pairs them with the labels
    // by index.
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
    for (std::size_t i = 0; i < values_.size(); ++i)
        if (values_[i]->text() != texts[i])
            values_[i]->setText(texts[i]);
    if (OnShown)
        OnShown();
}

}  // namespace ui
