#include "ui/TChart.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kTickLength = 4;
constexpr int kGap = 4;
constexpr int kMaxTicks = 200;  // bound for absurd limits; normal axes have about ten
const QColor kGridColor(0xd8, 0xd8, 0xd8);

void RequireFinite(double value)
{
    if (!std::isfinite(value))
        throw EChartError(QString::fromUtf8(QT_TRANSLATE_NOOP("Errors", "Недопустимое значение предела оси")));
}

// Calls `visit` with every multiple of `step` from low to high.
template <typename Visit>
void ForEachTick(double low, double high, double step, Visit visit)
{
    const double first = std::ceil(low / step - 1e-9) * step;
    for (int i = 0; i < kMaxTicks; ++i) {
        double value = first + i * step;
        if (value > high + step * 1e-9)
            break;
        if (std::abs(value) < step * 1e-9)
            value = 0;  // no "-0" from rounding
        visit(value);
    }
}

}  // namespace

EChartError::EChartError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}

double ChartLabelStep(double span, int maxLabels, double increment)
{
    const double raw = span / std::max(1, maxLabels);
    if (!(raw > 0) || !std::isfinite(raw))
        return increment > 0 ? increment : 1.0;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double normalised = raw / magnitude;
    const double nice = normalised <= 1 ? 1 : normalised <= 2 ? 2 : normalised <= 5 ? 5 : 10;
    return std::max(nice * magnitude, increment);
}

// ---- TLineSeries ----

void TLineSeries::Clear()
{
    head_ = 0;
    count_ = 0;
    chart_.ScheduleRepaint();
}

void TLineSeries::AddXY(double x, double y)
{
    if (count_ == kCapacity)
        DropOldest();
    const int position = InsertPosition(x);
    for (int i = count_; i > position; --i)
        At(i) = At(i - 1);
    At(position) = QPointF(x, y);
    ++count_;
    chart_.ScheduleRepaint();
}

void TLineSeries::Delete(int index)
{
    if (index < 0 || index >= count_)
        return;
    if (index == 0) {
        DropOldest();
    } else {
        for (int i = index; i < count_ - 1; ++i)
            At(i) = At(i + 1);
        --count_;
    }
    chart_.ScheduleRepaint();
}

double TLineSeries::XValue(int index) const { return Checked(index).x(); }

double TLineSeries::YValue(int index) const { return Checked(index).y(); }

const QPointF& TLineSeries::Checked(int index) const
{
    if (index < 0 || index >= count_)
        throw std::out_of_range("TLineSeries: point index out of range");
    return At(index);
}

int TLineSeries::InsertPosition(double x) const
{
    if (count_ == 0 || x >= At(count_ - 1).x())
        return count_;  // the stream's case: a new last point
    int low = 0;
    int high = count_ - 1;
    while (low < high) {
        const int middle = (low + high) / 2;
        if (At(middle).x() > x)
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

void TLineSeries::DropOldest()
{
    head_ = (head_ + 1) % kCapacity;
    --count_;
}

// ---- TChartAxis ----

TChartAxis::TChartAxis(TChart& chart, Values values, QString title, double increment)
    : chart_(chart), values_(values), title_(std::move(title)), increment_(increment)
{}

double TChartAxis::Minimum() const
{
    if (!automatic_)
        return minimum_;
    const TLineSeries& series = chart_.series_;
    if (series.count_ == 0)
        return 0;
    if (values_ == Values::X)
        return series.At(0).x();
    double low = series.At(0).y();
    for (int i = 1; i < series.count_; ++i)
        low = std::min(low, series.At(i).y());
    return low;
}

double TChartAxis::Maximum() const
{
    if (!automatic_)
        return maximum_;
    const TLineSeries& series = chart_.series_;
    if (series.count_ == 0)
        return 0;
    if (values_ == Values::X)
        return series.At(series.count_ - 1).x();
    double high = series.At(0).y();
    for (int i = 1; i < series.count_; ++i)
        high = std::max(high, series.At(i).y());
    return high;
}

void TChartAxis::SetAutomatic(bool automatic)
{
    if (automatic == automatic_)
        return;
    if (!automatic) {
        minimum_ = Minimum();
        maximum_ = Maximum();
    }
    automatic_ = automatic;
    chart_.ScheduleRepaint();
}

void TChartAxis::SetMaximum(double maximum)
{
    RequireFinite(maximum);
    const double minimum = Minimum();
    if (maximum < minimum)
        throw EChartError(QString::fromUtf8(QT_TRANSLATE_NOOP("Errors", "Максимум оси меньше минимума")));
    Fix(minimum, maximum);
}

void TChartAxis::SetMinimum(double minimum)
{
    RequireFinite(minimum);
    const double maximum = Maximum();
    if (minimum > maximum)
        throw EChartError(QString::fromUtf8(QT_TRANSLATE_NOOP("Errors", "Минимум оси больше максимума")));
    Fix(minimum, maximum);
}

void TChartAxis::SetMinMax(double minimum, double maximum)
{
    RequireFinite(minimum);
    RequireFinite(maximum);
    if (minimum > maximum)
        throw EChartError(QString::fromUtf8(QT_TRANSLATE_NOOP("Errors", "Минимум оси больше максимума")));
    Fix(minimum, maximum);
}

void TChartAxis::Fix(double minimum, double maximum)
{
    minimum_ = minimum;
    maximum_ = maximum;
    automatic_ = false;
    chart_.ScheduleRepaint();
}

// ---- TChart ----

TChart::TChart(QWidget* parent)
    : QWidget(parent), series_(*this), leftAxis_(*this, TChartAxis::Values::Y, QCoreApplication::translate("TChart", "Показания датчика"), 1),
      bottomAxis_(*this, TChartAxis::Values::X, QCoreApplication::translate("TChart", "Номер отсчета"), 1)
{
    setAttribute(Qt::WA_OpaquePaintEvent);  // paintEvent fills every pixel
    locale_ = QLocale::system();
    locale_.setNumberOptions(QLocale::OmitGroupSeparator);
    polyline_.reserve(TLineSeries::kCapacity);

    repaintTimer_.setSingleShot(true);
    repaintTimer_.setTimerType(Qt::PreciseTimer);
    repaintTimer_.setInterval(kRepaintInterval);
    connect(&repaintTimer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void TChart::SetRepaintInterval(std::chrono::milliseconds interval) { repaintTimer_.setInterval(interval); }

void TChart::ScheduleRepaint()
{
    // The first change after a paint starts the timer; the changes until it fires share
    // its single update().
    if (!repaintTimer_.isActive())
        repaintTimer_.start();
}

QRect TChart::PlotArea() const { return ComputeLayout().plot; }

TChart::Layout TChart::ComputeLayout() const
{
    const auto shown = [](const TChartAxis& axis) {
        const double low = axis.Minimum();
        const double high = axis.Maximum();
        if (high > low)
            return Span{low, high};
        const double pad = std::max(1.0, std::abs(low) * 1e-6);  // one value: centre it
        return Span{low - pad, high + pad};
    };
    const QFontMetrics metrics = fontMetrics();
    const int lineHeight = metrics.height();

    Layout layout{};
    layout.x = shown(bottomAxis_);
    layout.y = shown(leftAxis_);

    const int top = lineHeight / 2 + kGap;
    const int bottom = kTickLength + kGap + lineHeight + kGap + lineHeight + kGap;
    const int plotHeight = std::max(0, height() - top - bottom);
    layout.yStep = ChartLabelStep(layout.y.high - layout.y.low, plotHeight / (2 * lineHeight), leftAxis_.Increment());
    int labelWidth = 0;
    ForEachTick(layout.y.low, layout.y.high, layout.yStep, [&](double value) {
        labelWidth = std::max(labelWidth, metrics.horizontalAdvance(LabelText(value, layout.yStep)));
    });

    const int left = kGap + lineHeight + kGap + labelWidth + kGap + kTickLength;
    const int widestX = std::max(metrics.horizontalAdvance(LabelText(layout.x.low, 1)),
                                 metrics.horizontalAdvance(LabelText(layout.x.high, 1)));
    const int right = widestX / 2 + 2 * kGap;
    const int plotWidth = std::max(0, width() - left - right);
    const int xLabelRoom = widestX + metrics.horizontalAdvance(QStringLiteral("000"));
    layout.xStep = ChartLabelStep(layout.x.high - layout.x.low, plotWidth / xLabelRoom, bottomAxis_.Increment());

    layout.plot = QRect(left, top, plotWidth, plotHeight);
    return layout;
}

QString TChart::LabelText(double value, double step) const
{
    const int decimals = step >= 1 ? 0 : std::clamp(int(std::ceil(-std::log10(step) - 1e-9)), 0, 15);
    return locale_.toString(value, 'f', decimals);
}

namespace {

double MapX(const QRect& plot, double low, double high, double x)
{
    return plot.left() + (x - low) / (high - low) * (plot.width() - 1);
}

double MapY(const QRect& plot, double low, double high, double y)
{
    return plot.bottom() - (y - low) / (high - low) * (plot.height() - 1);
}

}  // namespace

void TChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const Layout layout = ComputeLayout();
    if (layout.plot.width() < 2 || layout.plot.height() < 2)
        return;  // too small to draw anything useful

    painter.fillRect(layout.plot, Qt::white);
    DrawLeftAxis(painter, layout);
    DrawBottomAxis(painter, layout);
    DrawSeries(painter, layout);
    painter.setPen(Qt::black);
    painter.drawRect(layout.plot.adjusted(-1, -1, 0, 0));  // frame just outside the wall
}

void TChart::DrawSeries(QPainter& painter, const Layout& layout)
{
    if (series_.Count() == 0)
        return;
    // Far-off values are pulled in before drawing so that coordinates stay small; the clip
    // keeps what lies beyond the axis off the chart.
    const QRect& plot = layout.plot;
    const double band = 16.0 * (plot.width() + plot.height());
    polyline_.resize(series_.Count());
    for (int i = 0; i < series_.Count(); ++i) {
        const QPointF& point = series_.At(i);
        const double x = MapX(plot, layout.x.low, layout.x.high, point.x());
        const double y = MapY(plot, layout.y.low, layout.y.high, point.y());
        polyline_[i] = QPointF(std::clamp(x, plot.left() - band, plot.right() + band),
                               std::clamp(y, plot.top() - band, plot.bottom() + band));
    }
    painter.save();
    painter.setClipRect(plot);
    painter.setPen(QPen(series_.SeriesColor(), 0));
    if (polyline_.size() == 1)
        painter.drawPoint(polyline_[0]);
    else
        painter.drawPolyline(polyline_);
    painter.restore();
}

void TChart::DrawLeftAxis(QPainter& painter, const Layout& layout) const
{
    const QRect& plot = layout.plot;
    const QFontMetrics metrics = fontMetrics();
    const int labelRight = plot.left() - 1 - kTickLength - kGap;
    ForEachTick(layout.y.low, layout.y.high, layout.yStep, [&](double value) {
        const int y = qRound(MapY(plot, layout.y.low, layout.y.high, value));
        painter.setPen(kGridColor);
        painter.drawLine(plot.left(), y, plot.right(), y);
        painter.setPen(Qt::black);
        painter.drawLine(plot.left() - 1 - kTickLength, y, plot.left() - 2, y);
        const QRect label(0, y - metrics.height() / 2, labelRight, metrics.height());
        painter.drawText(label, Qt::AlignRight | Qt::AlignVCenter, LabelText(value, layout.yStep));
    });

    painter.save();
    painter.translate(kGap, plot.center().y());
    painter.rotate(-90);
    const QRect title(-plot.height() / 2, 0, plot.height(), metrics.height());
    painter.drawText(title, Qt::AlignCenter, leftAxis_.Title());
    painter.restore();
}

void TChart::DrawBottomAxis(QPainter& painter, const Layout& layout) const
{
    const QRect& plot = layout.plot;
    const QFontMetrics metrics = fontMetrics();
    const int labelTop = plot.bottom() + 2 + kTickLength + kGap / 2;
    ForEachTick(layout.x.low, layout.x.high, layout.xStep, [&](double value) {
        const int x = qRound(MapX(plot, layout.x.low, layout.x.high, value));
        painter.setPen(kGridColor);
        painter.drawLine(x, plot.top(), x, plot.bottom());
        painter.setPen(Qt::black);
        painter.drawLine(x, plot.bottom() + 2, x, plot.bottom() + 1 + kTickLength);
        const QString text = LabelText(value, layout.xStep);
        const int width = metrics.horizontalAdvance(text);
        painter.drawText(QRect(x - width / 2 - 1, labelTop, width + 2, metrics.height()), Qt::AlignCenter, text);
    });

    const QRect title(plot.left(), labelTop + metrics.height() + kGap, plot.width(), metrics.height());
    painter.drawText(title, Qt::AlignCenter, bottomAxis_.Title());
}
