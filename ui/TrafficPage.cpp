/*
 * Runs the page that shows the line's traffic and health and sends typed requests. Bind() must
 * come first: it sets the log, port and health pointers and starts the timer, and until then the
 * handlers skip what needs them. Each tick asks the log for the entries after lastSequence_,
 * appends them to the model, which filters them, and updates the health table. Changing the filter
 * rebuilds the model from the log. A typed request is checked, handed to the host's operations and
 * answered later through RequestEnded().
 */
#include "ui/TrafficPage.h"

#include "link/TrafficLog.h"
#include "link/TrafficText.h"
#include "link/WatchedPort.h"
#include "operations/Operations.h"
#include "protocol/Address.h"
#include "protocol/Device.h"
#include "protocol/WireProtocol.h"
#include "ui/FileErrorText.h"
#include "ui/PanelHost.h"
#include "ui/TableColumns.h"
#include "ui/TrafficModel.h"
#include "ui/Wording.h"
#include "ui_TrafficPage.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QScrollBar>
#include <QToolTip>

#include <array>

namespace ui {

using operations::kLongestTypedRequest;
using operations::ParseTypedRequest;
using operations::TTypedProblem;
using operations::TTypedRequest;
using protocol::AddressText;
using protocol::DisplayAddress;
using protocol::HexAddress;
using protocol::HexPairValue;
using protocol::ParseAddress;
using protocol::TAddressHealth;
using protocol::TAddressProblem;
using protocol::THealthHint;
using protocol::THealthReport;
using protocol::TLineHealth;
using protocol::TParsedAddress;

namespace {

constexpr int kDataWidth = 15;  // characters the log's data has room for at least

// Each echo mode with its row in the echo box, read both ways: Bind() finds the row of a mode, the
// box's handler the mode of a row.
constexpr std::array<std::pair<ds_link::TEchoMode, int>, 3> kEchoItems{
    {{ds_link::TEchoMode::Auto, 0}, {ds_link::TEchoMode::On, 1}, {ds_link::TEchoMode::Off, 2}}};

// A time that is absent gives an empty cell; 3.14159 gives "3.14".
QString Milliseconds(const std::optional<double>& ms) { return ms ? QString::number(*ms, 'f', 2) : QString(); }

}  // namespace

TTrafficPage::TTrafficPage(TPanelHost& host, QWidget* parent)
    : QWidget(parent), host_(host), model_(new TTrafficModel(ds_link::TTrafficLog::kCapacity, this))
{
    // Only a local: setupUi() makes the widgets descendants of the page, so the pointers copied
    // below stay valid after the form object is gone.
    Ui::TTrafficPage form;
    form.setupUi(this);
    trafficView_ = form.TrafficView;
    healthTable_ = form.HealthTable;
    addressFilter_ = form.AddressFilter;
    pauseButton_ = form.PauseButton;
    clearButton_ = form.ClearButton;
    saveButton_ = form.SaveButton;
    hexBox_ = form.HexBox;
    resetHealthButton_ = form.ResetHealthButton;
    echoBox_ = form.EchoBox;
    noise_ = form.NoiseLabel;
    hints_ = form.HintsLabel;
    requestEdit_ = form.RequestEdit;
    sendButton_ = form.SendButton;
    requestOutcome_ = form.ReplyLabel;
    trafficView_->setModel(model_);
    trafficView_->verticalHeader()->hide();
    trafficView_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    trafficView_->verticalHeader()->setDefaultSectionSize(15);
    trafficView_->horizontalHeader()->setStretchLastSection(true);
    trafficView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    trafficView_->setWordWrap(false);
    // The labels, the tips, the widths in FitTables() and the cells in ShowHealth() follow this
    // same order of seven columns.
    healthTable_->setColumnCount(7);
    healthTable_->setHorizontalHeaderLabels(
        {tr("Адрес"), tr("Запр."), tr("Отв."), tr("Т/о"), tr("Иск."), tr("Мед."), tr("Макс.")});
    const QStringList tips{tr("Адрес датчика"),
                           tr("Запросов отправлено"),
                           tr("Ответов получено"),
                           tr("Запросов без ответа"),
                           tr("Искажённых ответов"),
                           tr("Медиана времени ответа, мс"),
                           tr("Наибольшее время ответа, мс")};
    for (int column = 0; column < tips.size(); ++column)
        healthTable_->horizontalHeaderItem(column)->setToolTip(tips[column]);
    healthTable_->verticalHeader()->hide();
    healthTable_->verticalHeader()->setDefaultSectionSize(15);
    healthTable_->horizontalHeader()->setStretchLastSection(true);
    // Needs the model and the header items set above, since it measures the headers.
    FitTables();
    healthTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);

    // Kept before the filter can refuse a text, as FilterChanged() replaces the tooltip with the
    // problem and later puts this one back.
    filterTip_ = addressFilter_->toolTip();

    connect(pauseButton_, &QPushButton::toggled, this, &TTrafficPage::Pause);
    connect(clearButton_, &QPushButton::clicked, this, &TTrafficPage::Clear);
    connect(saveButton_, &QPushButton::clicked, this, &TTrafficPage::Save);
    connect(hexBox_, &QCheckBox::toggled, this, [this](bool hex) { model_->SetHex(hex); });
    connect(addressFilter_, &QLineEdit::textChanged, this, &TTrafficPage::FilterChanged);
    connect(resetHealthButton_, &QPushButton::clicked, this, [this] {
        if (health_)
            health_->Clear();
        Refresh();
    });
    // Also fires when Bind() changes the row, and then writes back the mode just read from the
    // link.
    connect(echoBox_, &QComboBox::currentIndexChanged, this, [this](int index) {
        for (const auto& [mode, item] : kEchoItems)
            if (item == index && link_)
                link_->SetEchoMode(mode);
    });
    connect(sendButton_, &QPushButton::clicked, this, [this] { Guarded(host_, [this] { SendRequest(); }); });
    connect(requestEdit_, &QLineEdit::returnPressed, this, [this] { Guarded(host_, [this] { SendRequest(); }); });
    refresh_.setInterval(kRefreshInterval);
    connect(&refresh_, &QTimer::timeout, this, &TTrafficPage::Refresh);
}

// The tables' columns in the page's font, which it takes from the window it is put in.
void TTrafficPage::FitTables()
{
    // The log: a port open for hours, the wall clock, the longest direction, the fastest
    // speed, and room for the data.
    QString direction;
    // Tries all six pairs of direction and suppression and keeps the widest text in the page's
    // font, as which one that is depends on the wording and the font.
    for (const ds_link::TTrafficDirection way :
         {ds_link::TTrafficDirection::Sent, ds_link::TTrafficDirection::Received, ds_link::TTrafficDirection::Echo})
        for (const bool suppressed : {true, false}) {
            ds_link::TTrafficEntry entry{};
            entry.direction = way;
            entry.suppressed = suppressed;
            const QString text = ds_link::DirectionText(entry, TrafficWords());
            if (fontMetrics().horizontalAdvance(text) > fontMetrics().horizontalAdvance(direction))
                direction = text;
        }
    // The first sample is 9999999999 µs, or 9999.999999 s, about 2.8 hours since opening; the data
    // column gets kDataWidth zeros.
    FitColumns(*trafficView_, {ds_link::SinceOpenText(9999999999), QStringLiteral("00:00:00.000000"), direction,
                               QStringLiteral("115200"), QString(kDataWidth, u'0')});
    // The health: the largest address, counts and times of a long session; a table that
    // outgrows them scrolls sideways.
    FitColumns(*healthTable_,
               {DisplayAddress(255), QStringLiteral("9999"), QStringLiteral("9999"), QStringLiteral("999"),
                QStringLiteral("999"), QStringLiteral("99.99"), QStringLiteral("99.99")});
    // FitColumns() sizes for the sample texts alone, so a longer value already in the table needs
    // its column widened again.
    WidenToContents(*healthTable_);
}

void TTrafficPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        FitTables();
}

void TTrafficPage::Bind(ds_link::TWatchedPort& link, ds_link::TTrafficLog& log, TLineHealth& health)
{
    // Set before the echo box is touched, because its handler uses link_.
    link_ = &link;
    log_ = &log;
    health_ = &health;
    for (const auto& [mode, item] : kEchoItems)
        if (mode == link.EchoMode())
            echoBox_->setCurrentIndex(item);
    refresh_.start();
}

void TTrafficPage::Refresh()
{
    // Bind() sets the three pointers together, so log_ answers for health_ as well.
    if (!log_)
        return;
    const std::vector<ds_link::TTrafficEntry> entries = log_->Since(lastSequence_);
    if (!entries.empty()) {
        // Counts entries the filter rejects too, so that they are not fetched again on the next
        // tick.
        lastSequence_ = entries.back().sequence;
        QScrollBar* bar = trafficView_->verticalScrollBar();
        // Read before appending, because new rows raise the maximum; a reader who has scrolled up
        // is not pulled down to the end.
        const bool following = bar->value() == bar->maximum();
        model_->Append(entries);
        if (following)
            trafficView_->scrollToBottom();
    }
    // Shown even without new entries, so that a reset of the health is seen at once.
    ShowHealth(health_->Report());
}

void TTrafficPage::ShowHealth(const THealthReport& report)
{
    QTableWidget* table = healthTable_;
    // Surplus rows are deleted with their items; rows that stay keep theirs, so only cells never
    // filled get a new item below, which the table then owns.
    table->setRowCount(int(report.addresses.size()));
    for (int row = 0; row < int(report.addresses.size()); ++row) {
        const TAddressHealth& a = report.addresses[std::size_t(row)];
        const QStringList cells{DisplayAddress(HexPairValue(a.address)),
                                QString::number(a.requests),
                                QString::number(a.replies),
                                QString::number(a.timeOuts),
                                QString::number(a.malformed),
                                Milliseconds(a.medianMs),
                                Milliseconds(a.worstMs)};
        for (int column = 0; column < cells.size(); ++column) {
            QTableWidgetItem* item = table->item(row, column);
            if (!item)
                table->setItem(row, column, item = new QTableWidgetItem);
            item->setText(cells[column]);
        }
    }
    // Columns only grow here, so they do not jump back and forth as values get shorter between
    // ticks.
    WidenToContents(*table);
    noise_->setText(tr("Шум: %1").arg(report.noise));
    QStringList hints;
    for (const auto& [hint, baud] : report.hints)
        hints << HintText(hint, baud);
    hints_->setText(hints.join(u'\n'));
}

QString TTrafficPage::ProblemText(TTypedProblem problem)
{
    // No default, so that a compiler can warn when a new problem has no text; None breaks out to
    // the empty one.
    switch (problem) {
    case TTypedProblem::None:
        break;
    case TTypedProblem::Empty:
        return tr("Введите запрос, например LR");
    case TTypedProblem::NotAscii:
        return tr("В запросе допустимы латинские буквы, цифры и знаки, без пробелов");
    case TTypedProblem::Framed:
        return tr("Запрос пишется без «#» и адреса: например LR");
    case TTypedProblem::TooLong:
        return tr("Запрос длиннее %1 знаков").arg(kLongestTypedRequest);
    case TTypedProblem::Stream:
        return tr("Поток запускается кнопкой «Запустить поток» на странице «Поток результатов»");
    }
    return {};
}

void TTrafficPage::SendRequest()
{
    operations::TOperations* operations = host_.Operations();
    if (!operations)
        return;
    const TTypedRequest request = ParseTypedRequest(requestEdit_->text());
    if (request.problem != TTypedProblem::None) {
        ShowRequestOutcome(ProblemText(request.problem));
        return;
    }
    if (!host_.HasSensors()) {
        ShowRequestOutcome(tr("Датчик не выбран: найдите датчики на странице «Найти датчик»"));
        return;
    }
    // A refusal for a stream or a bus polled is told by the window's operation view.
    ShowRequestOutcome(QString());
    // False has two cases: while another operation runs, CanStart() is false as well and the text
    // says so; otherwise the outcome stays blank.
    if (operations->SendTyped(request.command, [this](bool timedOut) { RequestEnded(timedOut); }))
        ShowRequestOutcome(tr("Ждём ответа…"));
    else if (!operations->CanStart())
        ShowRequestOutcome(tr("Идёт другая операция: дождитесь её конца"));
}

void TTrafficPage::RequestEnded(bool timedOut)
{
    // The callback brings only the time-out flag; the reply itself is read from the operations,
    // and without them it counts as empty.
    const QByteArray reply = host_.Operations() ? host_.Operations()->TypedReply() : QByteArray();
    if (reply.isEmpty()) {
        // Not timed out, the request never went out: the selector names no sensor found.
        ShowRequestOutcome(
            timedOut ? tr("Нет ответа")
                     : tr("Запрос не отправлен: среди найденных нет датчика «%1»").arg(host_.SelectedSensor()));
        return;
    }
    ShowRequestOutcome(tr("Ответ: %1").arg(ds_link::VisibleText(reply)));
}

void TTrafficPage::ShowRequestOutcome(const QString& text)
{
    // The room is two label widths less four average characters: a label 200 pixels wide with
    // 6-pixel characters gives 2 * 200 - 24 = 376 pixels.
    const QFontMetrics metrics = requestOutcome_->fontMetrics();
    // Two lines at most; the whole text in the tooltip.
    const QString shown =
        metrics.elidedText(text, Qt::ElideRight, 2 * requestOutcome_->width() - metrics.averageCharWidth() * 4);
    requestOutcome_->setText(shown);
    // elidedText() returns a text that fits unchanged, so equality means nothing was cut and no
    // tooltip is needed.
    requestOutcome_->setToolTip(shown == text ? QString() : text);
}

QString TTrafficPage::HintText(THealthHint hint, std::int32_t baud)
{
    switch (hint) {
    case THealthHint::NothingReceived:
        return tr("Ничего не принято: проверьте подключение линий A и B и терминатор");
    case THealthHint::BaudProbablyWrong:
        return tr("При %1 бод все ответы искажены: вероятно, неверная скорость").arg(baud);
    case THealthHint::EchoNotSuppressed:
        return tr("Адаптер возвращает эхо запросов, а подавление эха выключено");
    case THealthHint::UsbLatency16ms:
        return tr("Время ответа растёт ступенями по 16 мс: таймер задержки USB-адаптера 16 мс, "
                  "1 мс ускорит опрос");
    }
    return {};
}

// The button's checked state drives both the log and the button's caption, which names what the
// next click does.
void TTrafficPage::Pause(bool paused)
{
    if (log_)
        log_->SetPaused(paused);
    pauseButton_->setText(paused ? tr("Продолжить") : tr("Пауза"));
}

void TTrafficPage::Clear()
{
    if (log_) {
        Refresh();  // what came until now is taken first, so that none of it comes back
        // lastSequence_ is not reset, so this relies on the log numbering later entries above it.
        log_->Clear();
    }
    model_->Clear();
}

// For NotDecimal, parsed.address must hold the text read as hexadecimal: "1F" gives 31, which is
// offered in both notations. Every other problem gets the general message.
QString TTrafficPage::FilterProblemText(const QString& text, const TParsedAddress& parsed)
{
    if (parsed.problem == TAddressProblem::NotDecimal)
        return tr("«%1» — шестнадцатеричное число без 0x: пишите %2 или %3")
            .arg(text.trimmed())
            .arg(parsed.address)
            .arg(HexAddress(parsed.address));
    return tr("«%1» — не адрес: пишите его десятичным (10) или шестнадцатеричным после 0x (0x0A), от 1 до 255")
        .arg(text.trimmed());
}

void TTrafficPage::FilterChanged()
{
    const QString text = addressFilter_->text();
    const TParsedAddress parsed = ParseAddress(text);
    // A text that names no address is refused: the log keeps the filter it had.
    if (parsed.problem != TAddressProblem::Empty && !parsed.Valid()) {
        const QString problem = FilterProblemText(text, parsed);
        addressFilter_->setStyleSheet(QStringLiteral("color: red"));
        addressFilter_->setToolTip(problem);
        // Pops up only while the field has the focus; a text set from elsewhere just turns red and
        // gets the tooltip.
        if (addressFilter_->hasFocus())
            QToolTip::showText(addressFilter_->mapToGlobal(QPoint(0, addressFilter_->height())), problem,
                               addressFilter_);
        return;
    }
    addressFilter_->setStyleSheet(QString());
    addressFilter_->setToolTip(filterTip_);
    QToolTip::hideText();
    // An empty field is no error but lifts the filter; an address is turned into the two digits
    // that Passes() compares.
    model_->SetAddress(parsed.Valid() ? std::optional(AddressText(parsed.address)) : std::nullopt);
    // SetAddress() leaves the held rows as they were, so the model is emptied and refilled from
    // what the log holds.
    model_->Clear();
    if (!log_)
        return;
    const std::vector<ds_link::TTrafficEntry> entries = log_->Since(0);
    // Moved on so that the next Refresh() does not append these entries a second time.
    if (!entries.empty())
        lastSequence_ = entries.back().sequence;
    model_->Append(entries);
}

bool TTrafficPage::SaveTo(const QString& path, QString* error)
{
    const auto& rows = model_->Rows();
    // Passes a copy of the rows the model holds, so the file follows the address filter but not
    // the hex switch.
    const auto failure = ds_link::SaveTraffic({rows.begin(), rows.end()}, path, TrafficWords());
    if (failure && error)
        *error = WriteFailureText(*failure);
    return !failure;
}

void TTrafficPage::Save()
{
    const QString path = QFileDialog::getSaveFileName(this, tr("Сохранить журнал"), tr("журнал обмена.txt"),
                                                      tr("Текстовые файлы (*.txt);;Все файлы (*)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!SaveTo(path, &error))
        QMessageBox::critical(this, window()->windowTitle(), tr("Журнал не сохранён. %1").arg(error));
}

}  // namespace ui
