#include "ui/LatchPanel.h"

#include "operations/Operations.h"
#include "platform/NumberText.h"
#include "ui/Captions.h"
#include "ui/PanelHost.h"
#include "ui/ResultLabel.h"
#include "ui/Wording.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace ui {

using operations::TOperation;
using operations::TResultKind;

TLatchPanel::TLatchPanel(QWidget& page, const TControls& controls, TPanelHost& host)
    : QObject(&page), controls_(controls), host_(host)
{
    const auto status = [this](const QString& text) { ShowStatus(text); };
    LaunchOnClick(*this, controls_.latch, host_, TOperation::LatchResult, status);
    LaunchOnClick(*this, controls_.readLatched, host_, TOperation::ReadLatched, status);
    LaunchOnClick(*this, controls_.readLast, host_, TOperation::ReadLast, status);
}

void TLatchPanel::ShowStatus(const QString& text) { SetCaption(controls_.status, text); }

void TLatchPanel::ResetStatus()
{
    SetCaption(controls_.powerStatus, tr("Вкл/Выкл"));
    ShowStatus(tr("Выбрать действие"));
}

void TLatchPanel::Log(const QString& line)
{
    ShowStatus(line);
    controls_.log.appendPlainText(line);
}

void TLatchPanel::PowerSwitched(bool on) { SetCaption(controls_.powerStatus, on ? tr("Вкл") : tr("Выкл")); }

void TLatchPanel::ResultLatched() { Log(tr("Результат защелкнут")); }

void TLatchPanel::ResultRead(TResultKind kind, const protocol::TResult& result)
{
    const QString value = ResultText(result, platform::DecimalSeparator());
    if (kind == TResultKind::Latched) {
        SetCaption(controls_.latchedResult, value);
        Log(tr("Результат прочитан из защелки"));
    } else {
        SetCaption(controls_.lastResult, value);
        Log(tr("Последний Результат прочитан"));
    }
}

}  // namespace ui
