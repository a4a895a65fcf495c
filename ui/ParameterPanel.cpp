/*
 * Carries parameter values between the page's controls and TParameterPage, in both directions. Two
 * tables built in the constructor pair a page field with its control, and showing, reading back
 * and captions all walk them, so a field added there is covered in each. The output period and the
 * discrete output modes are handled apart, since they are not a plain edit or list. The registers
 * of the page last shown are kept and handed back with the next page read. The same tables supply
 * the words in which a comparison names a parameter and its value.
 */
#include "ui/ParameterPanel.h"

#include "operations/Operations.h"
#include "operations/ParameterFile.h"
#include "operations/RegisterMap.h"
#include "platform/NumberText.h"
#include "ui/Captions.h"
#include "ui/LabeledEdit.h"
#include "ui/PanelHost.h"
#include "ui/ParameterFilePanel.h"
#include "ui/RadioGroup.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace ui {

namespace paramfile = operations::paramfile;
namespace regmap = operations::regmap;

using operations::TFieldError;
using operations::TOperation;
using operations::TParameterPage;
using operations::TParametersStatus;

namespace {

// The texts are only marked for translation here. The context in each mark has to match the one
// passed to CaptionOf in ShowParametersStatus.
constexpr std::pair<TParametersStatus, const char*> kCaptions[] = {
    {TParametersStatus::Reading, QT_TRANSLATE_NOOP("ui::TParameterPanel", "Чтение...")},
    {TParametersStatus::ReadDone, QT_TRANSLATE_NOOP("ui::TParameterPanel", "Чтение параметров завершено")},
    {TParametersStatus::DefaultsRestored,
     QT_TRANSLATE_NOOP("ui::TParameterPanel", "Параметры по умолчанию установлены")},
    {TParametersStatus::Writing, QT_TRANSLATE_NOOP("ui::TParameterPanel", "Запись...")},
    {TParametersStatus::Written, QT_TRANSLATE_NOOP("ui::TParameterPanel", "Параметры записаны")},
    {TParametersStatus::SavedToFlash, QT_TRANSLATE_NOOP("ui::TParameterPanel", "Параметры записанны в FLASH")},
};

}  // namespace

// TControls is a struct of references, so the copy kept here still refers to the window's own
// controls, and the addresses taken below are theirs. The controls have to exist for as long as
// the panel uses them.
TParameterPanel::TParameterPanel(QWidget& page, const TControls& controls, TPanelHost& host)
    : QObject(&page), controls_(controls), host_(host)
{
    const TControls& c = controls_;
    using P = TParameterPage;
    // Fields held as text. OutputPeriod is left out because it is calculated and shown in a label,
    // not typed.
    pageTexts_ = {{&P::NetworkAddress, &c.networkAddress},         {&P::MeasurePeriod, &c.measurePeriod},
                  {&P::OutputPeriodFactor, &c.outputPeriodFactor}, {&P::MaxNoResultTime, &c.maxNoResultTime},
                  {&P::LaserBrightness, &c.laserBrightness},       {&P::AnalogLowLimit, &c.analogLowLimit},
                  {&P::AnalogHighLimit, &c.analogHighLimit},       {&P::Output1FirstEdge, &c.output1FirstEdge},
                  {&P::Output1SecondEdge, &c.output1SecondEdge},   {&P::Output2FirstEdge, &c.output2FirstEdge},
                  {&P::Output2SecondEdge, &c.output2SecondEdge}};
    // Fields held as the index of a list's item. A combo box has no caption of its own, so the
    // label beside it is kept for ParameterCaption.
    pageLists_ = {{&P::PowerUpState, &c.powerUpState, &c.powerUpStateCaption},
                  {&P::AnalogOutputEnabled, &c.analogOutputEnabled, &c.analogOutputCaption},
                  {&P::UartSpeedCode, &c.uartSpeed, &c.uartSpeedCaption},
                  {&P::AveragingCount, &c.averagingCount, &c.averagingCaption},
                  {&P::BackgroundSuppression, &c.backgroundSuppression, &c.backgroundCaption}};

    const auto status = [this](const QString& text) { ShowStatus(text); };
    LaunchOnClick(*this, c.read, host_, TOperation::ReadParameters, status);
    LaunchOnClick(*this, c.write, host_, TOperation::WriteParameters, status);
    LaunchOnClick(*this, c.restoreDefaults, host_, TOperation::RestoreDefaults, status);
    // Launched directly, without the status callback the three buttons above pass on. Operations()
    // is asked for at the click, not when the page is built.
    connect(&c.saveToFlash, &QPushButton::clicked, this,
            [this] { Guarded(host_, [this] { host_.Operations()->Launch(TOperation::SaveToFlash); }); });
    // T = n * t follows the two edits as they are typed.
    for (QLineEdit* edit : {static_cast<QLineEdit*>(&c.measurePeriod), static_cast<QLineEdit*>(&c.outputPeriodFactor)})
        connect(edit, &QLineEdit::textEdited, this, [this] { ShowOutputPeriod(); });
    // Not stored, because the page becomes its parent and deletes it. This panel is passed twice:
    // as the view that holds the values and as the words for a comparison.
    new TParameterFilePanel(page, *this, host_, *this, status);
}

// The page's status line keeps its designed size.
void TParameterPanel::ShowStatus(const QString& text) { controls_.status.setText(text); }

void TParameterPanel::ResetStatus() { ShowStatus(tr("Выбрать действие")); }

void TParameterPanel::ShowParametersStatus(TParametersStatus status)
{
    ShowStatus(CaptionOf("ui::TParameterPanel", kCaptions, status));
}

// Fills the controls with setText, which does not send textEdited, so the output period is not
// recalculated from a half-filled page; the page brings its own.
void TParameterPanel::ShowParameterPage(const TParameterPage& page)
{
    for (const TPageText& text : pageTexts_)
        text.edit->setText(page.*text.field);
    SetCaption(controls_.outputPeriod, page.OutputPeriod);
    // A negative index means the page has no item for the value: the list then keeps the choice it
    // had, rather than being cleared.
    for (const TPageList& list : pageLists_)
        if (page.*list.field >= 0)
            list.box->setCurrentIndex(page.*list.field);
    controls_.output1Mode.SetItemIndex(page.DiscreteOutputMode.first);
    controls_.output2Mode.SetItemIndex(page.DiscreteOutputMode.second);
    // No control can hold these, so they are kept for ParameterPage. The file panel compares them
    // with the file it loaded to tell where the page came from.
    pageRegisters_ = page.Registers;
}

void TParameterPanel::ShowOutputPeriod()
{
    // With no period to be had from the present texts the label goes blank, so that it does not
    // keep a result of the earlier ones.
    SetCaption(controls_.outputPeriod,
               regmap::OutputPeriodOfPage(ParameterPage(), platform::DecimalSeparator()).value_or(QString()));
}

// Collects the controls as they stand, unchecked: texts may be no number, and a list with nothing
// chosen gives -1. Whoever uses the page checks it, as saving to a file does.
TParameterPage TParameterPanel::ParameterPage() const
{
    TParameterPage page;
    for (const TPageText& text : pageTexts_)
        page.*text.field = text.edit->text();
    page.OutputPeriod = controls_.outputPeriod.text();
    for (const TPageList& list : pageLists_)
        page.*list.field = list.box->currentIndex();
    page.DiscreteOutputMode = {controls_.output1Mode.ItemIndex(), controls_.output2Mode.ItemIndex()};
    // These belong to the page last shown and do not follow the edits.
    page.Registers = pageRegisters_;
    return page;
}

// The error must name its row, which supplies both the caption and the limits. Limits of 1 and 100
// read "от 1 до 100", with the unit added for a period.
void TParameterPanel::ParameterRejected(const TFieldError& error)
{
    const QString caption = ParameterCaption(*error.row);
    // Only rows written by the period rule get the unit; for the others the fourth placeholder
    // becomes empty.
    const bool period = error.row->write == regmap::TWriteRule::PeriodValue;
    host_.ShowError(tr("%1: допустимы значения от %2 до %3%4")
                        .arg(caption)
                        .arg(error.row->minimum)
                        .arg(error.row->maximum)
                        .arg(period ? tr(" мс") : QString()));
}

// Finds the control by comparing pointers to members of TParameterPage. A row without a text or
// list field holds a null pointer there, which matches no table entry, and the search goes on.
QString TParameterPanel::ParameterCaption(const regmap::TParameter& row) const
{
    for (const TPageText& text : pageTexts_)
        if (text.field == row.text)
            return text.edit->Caption().trimmed();
    for (const TPageList& list : pageLists_)
        if (list.field == row.item)
            return list.caption->text().trimmed();
    // One row stands for both discrete outputs, so it takes the caption they share.
    if (row.read == regmap::TReadRule::DiscreteOutputTable)
        return controls_.discreteOutputsCaption.text().trimmed();
    // A row with no control on the page falls back to its name in the register map.
    return QString::fromUtf8(row.name);
}

QString TParameterPanel::ParameterValue(const regmap::TParameter& row, const regmap::TRegisters& registers) const
{
    const QChar separator = platform::DecimalSeparator();
    // Comes first, because a value the page cannot carry exactly would otherwise be shown as some
    // other value. The byte at row.low is given in hex instead: 16 reads "код 10".
    if (!paramfile::CarriesExactly(row, registers))
        return tr("код %1").arg(platform::IntToHex(regmap::RegisterByte(registers, row.low), 2));
    if (row.text)
        return paramfile::ValueText(row, registers, separator) +
               (paramfile::InMilliseconds(row) ? tr(" мс") : QString());
    // Converted as for showing a page, so the index found is the one the list would be set to. The
    // boxes' present choice plays no part.
    const TParameterPage page = regmap::PageFromRegisters(registers, separator);
    // An index outside the list gives a dash: with five items, 0 to 4 have a text, while 5 and -1
    // do not.
    const auto item = [](const QStringList& items, int index) {
        return index >= 0 && index < items.size() ? items[index] : QStringLiteral("—");
    };
    for (const TPageList& list : pageLists_)
        if (list.field == row.item) {
            // Read from the box at each call, so the wording is the same as on the page.
            QStringList items;
            for (int i = 0; i < list.box->count(); ++i)
                items << list.box->itemText(i);
            return item(items, page.*list.field);
        }
    TRadioGroup& first = controls_.output1Mode;
    TRadioGroup& second = controls_.output2Mode;
    // Gives two lines, one for each output, in the form "title: item". The four texts are put in
    // by a single arg() call, so a percent sign within one of them is not taken for a placeholder.
    if (row.read == regmap::TReadRule::DiscreteOutputTable)
        return tr("%1: %2\n%3: %4")
            .arg(first.title(), item(first.Items(), page.DiscreteOutputMode.first), second.title(),
                 item(second.Items(), page.DiscreteOutputMode.second));
    // A row that is neither a number, a list nor the discrete outputs has no words here and gives
    // an empty text.
    return {};
}

}  // namespace ui
