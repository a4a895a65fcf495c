/*
 * Starts sensor searches and shows their course and result in the controls handed to it. A click
 * or SearchFor passes the request to the host's operations; the TSensorListView calls then carry
 * the search through the panel. SearchStarted empties the last result and keeps the scope,
 * SensorsFound fills the selector, and SearchFinished attaches tooltips to those items, so it has
 * to come after both. The selector's text, not found_, is what SelectedSensor reports.
 */
#include "ui/SearchPanel.h"

#include "operations/Operations.h"
#include "platform/NumberText.h"
#include "protocol/Address.h"
#include "ui/BusPage.h"
#include "ui/Captions.h"
#include "ui/PanelHost.h"
#include "ui/WindowSettings.h"
#include "ui/Wording.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>

namespace ui {

using operations::TOperation;
using operations::TSearchOutcome;
using operations::TSearchScope;
using operations::TSensorInfo;
using protocol::kLastAddress;

namespace {

// What the selector's tooltip tells of a sensor.
QString SensorTip(const TSensorInfo& sensor)
{
    // An unidentified sensor gets the rate alone, such as "9600 бод"; its model and serial number
    // are not read.
    const QString rate = TSearchPanel::tr("%1 бод").arg(sensor.baud);
    if (!sensor.identified)
        return rate;
    return TSearchPanel::tr("%1, серийный номер %2, %3").arg(sensor.model.trimmed()).arg(sensor.serialNumber).arg(rate);
}

}  // namespace

// The controls are held by reference, so the widgets must live as long as the panel does.
TSearchPanel::TSearchPanel(QWidget& page, const TControls& controls, TPanelHost& host, TSettingsPanel& settings,
                           TBusPage& busPage)
    : QObject(&page), controls_(controls), host_(host), settings_(settings), busPage_(busPage)
{
    const auto status = [this](const QString& text) { ShowStatus(text); };
    LaunchOnClick(*this, controls_.powerOff, host_, TOperation::PowerOff, status);
    LaunchOnClick(*this, controls_.powerOn, host_, TOperation::PowerOn, status);
    connect(&controls_.search, &QPushButton::clicked, this, [this] { Guarded(host_, [this] { SearchClicked(); }); });
}

void TSearchPanel::SearchClicked()
{
    // The limit is parsed and passed on to the settings only once StartSearch has returned true,
    // so the text of a refused search is not remembered.
    if (host_.Operations()->StartSearch(controls_.scanDelay.text(), controls_.scanLastAddress.text(),
                                        controls_.ports.currentText()))
        settings_.SearchUsed(platform::StrToInt(controls_.scanLastAddress.text()));
}

bool TSearchPanel::HasSensors() const { return controls_.sensors.count() > 0; }

void TSearchPanel::Forget()
{
    found_.clear();
    controls_.sensors.clear();
    // The selector is editable and its text need not be one of its items, so it is emptied
    // separately.
    controls_.sensors.setEditText(QString());
    controls_.progress.setValue(0);
    controls_.listing.setPlainText(tr("Список датчиков устарел: выполните поиск заново"));
    busPage_.ForgetSearch();
}

void TSearchPanel::ShowStatus(const QString& text) { SetCaption(controls_.status, text); }

void TSearchPanel::ResetStatus() { ShowStatus(tr("Выбрать действие")); }

void TSearchPanel::SetLastAddress(int address) { controls_.scanLastAddress.setText(QString::number(address)); }

// The address serves as both the first and the last one, so address 5 at 9600 scans 5 to 5 at that
// single rate. Unlike SearchClicked, this leaves the remembered upper limit alone.
void TSearchPanel::SearchFor(int address, int baud)
{
    operations::TSearchPlan plan;
    plan.rates = {baud};
    plan.firstAddress = address;
    plan.stopAtFirstAnswer = true;
    host_.Operations()->StartSearch(controls_.scanDelay.text(), QString::number(address), controls_.ports.currentText(),
                                    plan);
}

// Only appends: SearchStarted has emptied the listing, and SearchFinished may have put a line of
// its own above the data.
void TSearchPanel::ListIdentification(const std::vector<TSensorInfo>& sensors)
{
    const QChar separator = platform::DecimalSeparator();
    for (const TSensorInfo& sensor : sensors)
        for (const QString& line : ListingLines(sensor, separator))
            controls_.listing.appendPlainText(line);
}

// Can be an address typed by hand that no search has found, or empty.
QString TSearchPanel::SelectedSensor() const { return controls_.sensors.currentText(); }

void TSearchPanel::SearchStarted(const TSearchScope& scope)
{
    // Kept because SearchFinished gets no scope of its own, yet has to say where a fruitless
    // search looked.
    searchScope_ = scope;
    found_.clear();
    // Set in either case, so the note of an earlier search does not linger. A scope with
    // oneRateOnly must hold at least one rate, as front() is read then.
    controls_.note.setText(scope.oneRateOnly
                               ? tr("Поиск только при %1 бод: порт tcp:// не меняет скорость линии; для поиска на "
                                    "всех скоростях используйте rfc2217://")
                                     .arg(scope.rates.front())
                               : QString());
    controls_.progress.setValue(0);
    controls_.sensors.clear();
    controls_.sensors.setEditText(QString());
    ShowStatus(tr("Поиск..."));
    controls_.listing.clear();
}

// A range of 0..0 would turn the bar into a busy indicator; with nothing to scan it
// shows empty instead.
void TSearchPanel::SetSearchProgressMaximum(int maximum) { controls_.progress.setMaximum(std::max(maximum, 1)); }

void TSearchPanel::StepSearchProgress()
{
    // QProgressBar ignores a value beyond its maximum, so surplus steps are held at the end: at 10
    // of 10 the next step gives 10 again.
    QProgressBar& progress = controls_.progress;
    progress.setValue(std::min(progress.value() + 1, progress.maximum()));
}

// The selector keeps its items sorted as texts.
void TSearchPanel::AddSensorItem(const QString& address)
{
    QComboBox& box = controls_.sensors;
    int position = 0;
    // Text order puts "10" before "2". An equal text goes after those already there.
    while (position < box.count() && QString::compare(box.itemText(position), address) <= 0)
        ++position;
    // Inserting into an empty combo box selects the new item and overwrites the edit text, so the
    // text is saved and put back.
    const QString text = box.currentText();
    box.insertItem(position, address);
    box.setEditText(text);
}

void TSearchPanel::SensorsFound(const QStringList& addresses)
{
    for (const QString& address : addresses)
        AddSensorItem(address);
    // Selects the first in text order, not the lowest number: with 2 and 10 found, that is 10.
    controls_.sensors.setCurrentIndex(0);
}

void TSearchPanel::SearchFinished(TSearchOutcome outcome, const std::vector<TSensorInfo>& sensors)
{
    // Kept whatever the outcome, including sensors that answered but were not identified.
    found_ = sensors;
    for (const TSensorInfo& sensor : sensors) {
        // A sensor whose address is not in the selector simply gets no tooltip.
        const int item = controls_.sensors.findText(QString::number(sensor.address));
        if (item >= 0)
            controls_.sensors.setItemData(item, SensorTip(sensor), Qt::ToolTipRole);
    }
    ShowStatus(tr("Поиск Завершен"));
    busPage_.ShowSearchResult(sensors);
    switch (outcome) {
    case TSearchOutcome::NothingFound: {
        controls_.listing.appendPlainText(tr("не найден"));
        // Where it looked, so that a sensor above the upper limit is not taken for a dead line.
        QStringList rates;
        for (const std::int32_t rate : searchScope_.rates)
            rates << QString::number(rate);
        const TSearchScope& scope = searchScope_;
        // A scope of 5 to 5 names one address, while 1 to 20 is worded as a range. Several rates
        // are joined as in "9600, 19200".
        QString note =
            scope.firstAddress == scope.lastAddress
                ? tr("Не найдено на адресе %1 при %2 бод").arg(scope.firstAddress).arg(rates.join(QStringLiteral(", ")))
                : tr("Не найдено на адресах %1–%2 при %3 бод")
                      .arg(scope.firstAddress)
                      .arg(scope.lastAddress)
                      .arg(rates.join(QStringLiteral(", ")));
        // The hint fits only a scan from address 1 that stopped short of the last possible
        // address. A single-address search from SearchFor at, say, 5 does not get it.
        if (scope.firstAddress == 1 && scope.lastAddress < kLastAddress)
            note += tr("; датчик с адресом выше %1 найдётся с большей верхней границей поиска").arg(scope.lastAddress);
        controls_.note.setText(note);
        return;
    }
    case TSearchOutcome::IdentificationTimedOut: {
        controls_.listing.appendPlainText(tr("ошибка поиска"));
        std::vector<TSensorInfo> answered;
        // Only the identified sensors have data worth listing; the others stay in the selector and
        // in found_.
        std::copy_if(sensors.begin(), sensors.end(), std::back_inserter(answered),
                     [](const TSensorInfo& sensor) { return sensor.identified; });
        ListIdentification(answered);
        return;
    }
    case TSearchOutcome::Identified:
        ListIdentification(sensors);
        return;
    case TSearchOutcome::Found:  // the window's searches identify
        return;
    }
}

// Renames the sensor in found_ and in the selector without a new search. The items are rebuilt
// because the new text may sort elsewhere: with "2" and "3", changing 3 to 10 gives "10", "2".
void TSearchPanel::SensorReaddressed(const QString& from, const QString& to)
{
    for (TSensorInfo& sensor : found_)
        if (QString::number(sensor.address) == from)
            sensor.address = to.toInt();
    QComboBox& box = controls_.sensors;
    QList<std::pair<QString, QVariant>> items;  // text and tooltip
    for (int i = 0; i < box.count(); ++i) {
        const QString text = box.itemText(i);
        // The tooltips are copied out before clear() drops them with the items.
        items.append({text == from ? to : text, box.itemData(i, Qt::ToolTipRole)});
    }
    box.clear();
    for (const auto& [text, tip] : items) {
        AddSensorItem(text);
        box.setItemData(box.findText(text), tip, Qt::ToolTipRole);
    }
    // Clearing and refilling the box does not keep the chosen address, so the edit text is set
    // last, to the new one.
    box.setEditText(to);
}

}  // namespace ui
