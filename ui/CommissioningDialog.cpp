/*
 * Lets the user pick or edit a bus plan, commission its sensors position by position and verify
 * the bus against it. Both runs go through OnLink, which refuses while the link is in use, loads
 * the plan anew from planPath_, lends the link to a TBusCommissioning and then redraws the table.
 * During a commissioning, TWindowCommissionView turns questions into message boxes and progress
 * into log lines. Those boxes keep the event loop turning inside the call, so running_ blocks
 * closing the dialog, editing the plan and starting a second run until the work returns.
 */
#include "ui/CommissioningDialog.h"

#include "link/Port.h"
#include "operations/Commissioning.h"
#include "operations/Operations.h"
#include "protocol/Address.h"
#include "ui/FileErrorText.h"
#include "ui/PanelHost.h"
#include "ui/PlanEditor.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ui {

namespace busplan = operations::busplan;
namespace paramfile = operations::paramfile;
namespace regmap = operations::regmap;

using ds_link::TPort;
using operations::TBusCommissioning;
using operations::TCommissionAnswer;
using operations::TCommissionEnd;
using operations::TCommissionFailure;
using operations::TCommissionFailureKind;
using operations::TCommissionStep;
using operations::TCommissionView;
using operations::TMismatch;
using operations::TOperations;
using operations::TSensorInfo;
using operations::TVerifiedParameters;
using operations::TVerifyRow;
using protocol::DisplayAddress;

namespace {

using K = TCommissionFailureKind;

// How a planned position falls short, as the log tells it.
QString MismatchText(TMismatch mismatch, const TVerifyRow& row)
{
    switch (mismatch) {
    case TMismatch::Unplanned:  // told on a line of its own
        return {};
    case TMismatch::NoAnswer:
        return TCommissioningDialog::tr("нет ответа");
    case TMismatch::NotCommissioned:
        return TCommissioningDialog::tr("не введена: в плане нет серийного номера");
    // Both serial numbers are dereferenced unchecked: a row reported with this mismatch must carry
    // the expected and the found one.
    case TMismatch::OtherSensor:
        return TCommissioningDialog::tr("отвечает датчик с серийным номером %1, в плане %2")
            .arg(*row.foundSerial)
            .arg(*row.expectedSerial);
    case TMismatch::TwoSensors:
        return TCommissioningDialog::tr("вероятно, два датчика на адресе");
    case TMismatch::FileRefused:
        return TCommissioningDialog::tr("файл параметров не читается");
    case TMismatch::ParametersNotRead:
        return TCommissioningDialog::tr("параметры не прочитаны");
    case TMismatch::ParametersDiffer:
        return TCommissioningDialog::tr("параметры отличаются: %1").arg(operations::DifferenceNames(row));
    }
    // The switch has no default, so a compiler can warn when a new enumerator lacks a text; this
    // return serves only values outside the enumeration.
    return {};
}

// Turns a failure into one line for the log. Which fields of the failure must be filled depends on
// its kind: `sensors` for SeveralSensors, `serialNumber` and `otherPosition` for SerialInPlan,
// `fileError` for the two file kinds, where it is dereferenced without a check.
QString FailureText(const TCommissionFailure& failure)
{
    switch (failure.kind) {
    case K::PortFailed:
        return QCoreApplication::translate("ui::TCommissioningDialog", "Порт не открывается");
    case K::NoSensor:
        return QCoreApplication::translate("ui::TCommissioningDialog",
                                           "Датчик не найден ни на одном адресе и скорости");
    case K::SeveralSensors: {
        // Each sensor is listed with its own address and baud rate, since they may answer at
        // different speeds.
        QStringList found;
        for (const TSensorInfo& sensor : failure.sensors)
            found << QCoreApplication::translate("ui::TCommissioningDialog", "%1 при %2 бод")
                         .arg(DisplayAddress(sensor.address))
                         .arg(sensor.baud);
        return QCoreApplication::translate("ui::TCommissioningDialog",
                                           "Отвечает не один датчик: %1; подключите только датчик этой позиции")
            .arg(found.join(QStringLiteral(", ")));
    }
    case K::TwoOnOneAddress:
        return QCoreApplication::translate(
            "ui::TCommissioningDialog", "Вероятно, на одном адресе два датчика: подключите только датчик этой позиции");
    case K::NotIdentified:
        return QCoreApplication::translate("ui::TCommissioningDialog", "Датчик не ответил на запрос идентификации");
    case K::GarbledAnswer:
        return QCoreApplication::translate("ui::TCommissioningDialog",
                                           "Ответ на запрос идентификации дважды искажён: датчика нет");
    // `otherPosition` counts from 0 and the table's first column from 1, so 2 is told as position
    // 3.
    case K::SerialInPlan:
        return QCoreApplication::translate("ui::TCommissioningDialog",
                                           "Датчик с серийным номером %1 уже введён в позиции %2: подключите следующий")
            .arg(failure.serialNumber)
            .arg(failure.otherPosition + 1);
    case K::BadParameterFile:
        return FileErrorText(*failure.fileError);
    case K::PlanUnwritable:
        return QCoreApplication::translate("ui::TCommissioningDialog",
                                           "%1. Ввод в эксплуатацию остановлен: в плане остались позиции, введённые "
                                           "до этой")
            .arg(FileErrorText(*failure.fileError));
    case K::TimedOut:
        return QCoreApplication::translate("ui::TCommissioningDialog", "Датчик перестал отвечать");
    case K::NotWritten:
        return QCoreApplication::translate("ui::TCommissioningDialog", "Запись не завершена");
    case K::ReadBackDiffers:
        return QCoreApplication::translate("ui::TCommissioningDialog",
                                           "Прочитанные параметры отличаются от записанных");
    }
    return {};
}

// Answers the commissioning's calls on behalf of the dialog. It keeps no state of the run: the
// parent only anchors the message boxes, and each event becomes one line given to `log_`. Indexes
// come in counted from 0 and are shown plus one, to agree with the table.
class TWindowCommissionView final : public TCommissionView {
public:
    TWindowCommissionView(QWidget* parent, std::function<void(const QString&)> log)
        : parent_(parent), log_(std::move(log))
    {}
    TCommissionAnswer AskToConnect(int index, const busplan::TPosition& position) override
    {
        // When AnswerConnect is set it replaces the message box altogether, so a run can go on
        // without a user.
        if (TCommissioningDialog::AnswerConnect)
            return TCommissioningDialog::AnswerConnect(index, position);
        // The label and the address are filled by a single arg call: a label that itself contains
        // "%3" is then shown as typed instead of swallowing the address.
        QMessageBox box(QMessageBox::Question, TCommissioningDialog::tr("Ввод в эксплуатацию"),
                        TCommissioningDialog::tr("Подключите один датчик позиции %1 (%2, адрес %3).")
                            .arg(index + 1)
                            .arg(position.label, DisplayAddress(position.address)),
                        QMessageBox::NoButton, parent_);
        QPushButton* go = box.addButton(TCommissioningDialog::tr("Далее"), QMessageBox::AcceptRole);
        QPushButton* skip = box.addButton(TCommissioningDialog::tr("Пропустить"), QMessageBox::ActionRole);
        QPushButton* redo = box.addButton(TCommissioningDialog::tr("Повторить предыдущую"), QMessageBox::ActionRole);
        // As the only button with the reject role, this is also what Escape or closing the box
        // counts as.
        box.addButton(TCommissioningDialog::tr("Остановить"), QMessageBox::RejectRole);
        box.exec();
        if (box.clickedButton() == go)
            return TCommissionAnswer::Go;
        if (box.clickedButton() == skip)
            return TCommissionAnswer::Skip;
        if (box.clickedButton() == redo)
            return TCommissionAnswer::Redo;
        // Whatever is not one of the three buttons above ends the run, so a dismissed box never
        // starts work on a sensor.
        return TCommissionAnswer::Stop;
    }
    // Nothing is left to prepare: OnLink chose the port before the work began.
    bool PreparePort() override { return true; }
    void ShowStep(int index, TCommissionStep step) override
    {
        // Indexed by the value of TCommissionStep, so the order and number of the texts must match
        // the enumeration; a step added there needs its text here, or the lookup reads past the
        // end.
        static const char* const steps[] = {QT_TRANSLATE_NOOP("ui::TCommissioningDialog", "поиск"),
                                            QT_TRANSLATE_NOOP("ui::TCommissioningDialog", "запись"),
                                            QT_TRANSLATE_NOOP("ui::TCommissioningDialog", "сохранение во FLASH"),
                                            QT_TRANSLATE_NOOP("ui::TCommissioningDialog", "проверка")};
        log_(TCommissioningDialog::tr("Позиция %1: %2")
                 .arg(index + 1)
                 .arg(QCoreApplication::translate("ui::TCommissioningDialog", steps[int(step)])));
    }
    void SensorFound(int index, const TSensorInfo& sensor) override
    {
        log_(TCommissioningDialog::tr("Позиция %1: найден датчик %2, адрес %3, %4 бод")
                 .arg(index + 1)
                 .arg(sensor.serialNumber)
                 .arg(DisplayAddress(sensor.address))
                 .arg(sensor.baud));
    }
    void PositionDone(int index, const busplan::TPosition&) override
    {
        log_(TCommissioningDialog::tr("Позиция %1 введена").arg(index + 1));
    }
    void PositionFailed(int index, const TCommissionFailure& failure) override
    {
        // The failure's text is put in last, so a percent sign inside it, from a file name for
        // instance, is not taken for a placeholder.
        log_(TCommissioningDialog::tr("Позиция %1: %2").arg(index + 1).arg(FailureText(failure)));
    }

private:
    QWidget* parent_;
    std::function<void(const QString&)> log_;
};

}  // namespace

// The dialog only borrows the host, the port list, the link, the run state and the operations; all
// of them must outlive it. The port list is not read here but at the start of each run, so the
// choice then current is used.
TCommissioningDialog::TCommissioningDialog(QWidget& window, TPanelHost& host, const QComboBox& ports, TPort& link,
                                           protocol::TRunState& state, TOperations& operations)
    : QDialog(&window), host_(host), ports_(ports), link_(link), state_(state), operations_(operations)
{
    setWindowTitle(tr("Ввод в эксплуатацию"));
    resize(720, 480);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    planLabel_ = new QLabel(tr("План шины не выбран: откройте план или создайте новый"), this);
    planLabel_->setWordWrap(true);
    auto* choose = new QPushButton(tr("Открыть план…"), this);
    choose->setObjectName(QStringLiteral("OpenPlanButton"));
    auto* create = new QPushButton(tr("Создать план…"), this);
    create->setObjectName(QStringLiteral("NewPlanButton"));
    editButton_ = new QPushButton(tr("Изменить план…"), this);
    editButton_->setObjectName(QStringLiteral("EditPlanButton"));
    top->addWidget(planLabel_, 1);
    for (QPushButton* button : {choose, create, editButton_})
        top->addWidget(button);
    layout->addLayout(top);
    table_ = new QTableWidget(0, 5, this);
    table_->setHorizontalHeaderLabels({tr("Позиция"), tr("Адрес"), tr("Метка"), tr("Серийный номер"), tr("Параметры")});
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->hide();  // the first column numbers the positions
    // The header is hidden but still sets the row heights, so rows grow to fit their text.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The plan is changed in the editor only; a cell edited here would not reach the file.
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(table_, 2);
    log_ = new QPlainTextEdit(this);
    log_->setReadOnly(true);
    layout->addWidget(log_, 1);
    auto* buttons = new QHBoxLayout;
    commissionButton_ = new QPushButton(tr("Ввести в эксплуатацию"), this);
    commissionButton_->setObjectName(QStringLiteral("CommissionRunButton"));
    verifyButton_ = new QPushButton(tr("Проверить шину"), this);
    verifyButton_->setObjectName(QStringLiteral("VerifyRunButton"));
    buttons->addWidget(commissionButton_);
    buttons->addWidget(verifyButton_);
    buttons->addStretch();
    layout->addLayout(buttons);
    for (QPushButton* button : {editButton_, commissionButton_, verifyButton_})
        button->setEnabled(false);  // until a plan is opened
    connect(choose, &QPushButton::clicked, this, [this] { ChoosePlan(); });
    connect(create, &QPushButton::clicked, this, [this] { NewPlan(); });
    connect(editButton_, &QPushButton::clicked, this, [this] { EditPlan(); });
    connect(commissionButton_, &QPushButton::clicked, this, [this] { Commission(); });
    connect(verifyButton_, &QPushButton::clicked, this, [this] { Verify(); });
}

// Puts two buttons on the page that open the same dialog, one of them going straight on to the
// verification. The handlers keep references to all the arguments, so these must live as long as
// the buttons do.
void TCommissioningDialog::AddButtons(QWidget& page, TPanelHost& host, const QComboBox& ports, TPort& link,
                                      protocol::TRunState& state, TOperations& operations)
{
    // Beside the listing, in the page's free space.
    auto* open = new QPushButton(tr("Ввод в эксплуатацию…"), &page);
    open->setObjectName(QStringLiteral("CommissionButton"));
    open->setGeometry(540, 64, 170, 25);
    auto* verify = new QPushButton(tr("Проверить шину…"), &page);
    verify->setObjectName(QStringLiteral("VerifyBusButton"));
    verify->setGeometry(540, 104, 170, 25);
    // Each click makes a fresh dialog with no plan chosen, which deletes itself when closed. It is
    // shown without exec, so the call goes on at once and the question about the plan comes up
    // over a dialog already visible.
    auto show = [&page, &host, &ports, &link, &state, &operations](bool verifying) {
        auto* dialog = new TCommissioningDialog(*page.window(), host, ports, link, state, operations);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setModal(true);
        dialog->show();
        // The order matters: the plan is offered for both buttons, and the verification starts
        // only when one was loaded.
        if (dialog->OfferPlan() && verifying)
            dialog->Verify();
    };
    QObject::connect(open, &QPushButton::clicked, &page, [show] { show(false); });
    QObject::connect(verify, &QPushButton::clicked, &page, [show] { show(true); });
}

void TCommissioningDialog::ChoosePlan()
{
    const QString path = ChoosePlanFile ? ChoosePlanFile(this)
                                        : QFileDialog::getOpenFileName(this, tr("План шины"), QString(),
                                                                       tr("План шины (*.json);;Все файлы (*)"));
    // Cancelling leaves the plan chosen before, its table and its buttons as they were.
    if (path.isEmpty())
        return;
    // The path is kept even if the file then fails to load; the disabled buttons, not an empty
    // path, show that there is no usable plan.
    planPath_ = path;
    ShowPlan();
}

// Asks for a plan and returns true only when one is ready for use at once, which lets AddButtons
// start the verification right after.
bool TCommissioningDialog::OfferPlan()
{
    TPlanChoice choice = TPlanChoice::Cancel;
    if (AnswerNoPlan) {
        choice = AnswerNoPlan(this);
    } else {
        QMessageBox box(QMessageBox::Question, windowTitle(),
                        tr("План шины не выбран. Ввод в эксплуатацию и проверка шины идут по плану: откройте готовый "
                           "план или создайте новый."),
                        QMessageBox::NoButton, this);
        QPushButton* open = box.addButton(tr("Открыть план…"), QMessageBox::AcceptRole);
        QPushButton* create = box.addButton(tr("Создать план…"), QMessageBox::ActionRole);
        box.addButton(QMessageBox::Cancel);
        box.exec();
        // Anything but the first two buttons, closing the box included, counts as cancel.
        choice = box.clickedButton() == open     ? TPlanChoice::Open
                 : box.clickedButton() == create ? TPlanChoice::Create
                                                 : TPlanChoice::Cancel;
    }
    switch (choice) {
    case TPlanChoice::Open:
        ChoosePlan();
        // ShowPlan enables this button only after a successful load. In a dialog just opened it
        // starts disabled, so a cancelled file choice or an unreadable file gives false.
        return commissionButton_->isEnabled();  // the plan loaded
    case TPlanChoice::Create:
        NewPlan();
        // The editor is only shown here, not waited for; the plan arrives later through its Saved
        // signal, so there is nothing to verify yet.
        return false;
    case TPlanChoice::Cancel:
        break;
    }
    return false;
}

void TCommissioningDialog::NewPlan()
{
    if (!running_)
        OpenEditor(QString(), busplan::TBusPlan{});
}

void TCommissioningDialog::EditPlan()
{
    if (running_ || planPath_.isEmpty())
        return;
    // Read from the file again, so the editor starts from what is stored now and not from the
    // table. A failed load has already been logged.
    if (const std::optional<busplan::TBusPlan> plan = LoadPlan())
        OpenEditor(planPath_, *plan);
}

void TCommissioningDialog::OpenEditor(const QString& path, const busplan::TBusPlan& plan)
{
    auto* editor = new TPlanEditor(*this, host_, path, plan);
    // The path is taken from the signal because a new plan starts with an empty one. With the
    // dialog as context, the connection ends when the dialog is destroyed.
    connect(editor, &TPlanEditor::Saved, this, [this](const QString& saved) {
        planPath_ = saved;
        ShowPlan();
    });
    editor->show();
}

std::optional<busplan::TBusPlan> TCommissioningDialog::LoadPlan()
{
    // Only file errors are caught and logged, which is why callers just stop on an empty result;
    // other exceptions pass through.
    try {
        return busplan::Load(planPath_);
    } catch (const operations::json::EFileError& failure) {
        Log(FileErrorText(failure.Error()));
        return std::nullopt;
    }
}

void TCommissioningDialog::ShowPlan()
{
    planLabel_->setText(QDir::toNativeSeparators(planPath_));
    const std::optional<busplan::TBusPlan> plan = LoadPlan();
    for (QPushButton* button : {editButton_, commissionButton_, verifyButton_})
        button->setEnabled(plan.has_value());
    // Rows of the former plan must not stay under the new path.
    if (!plan) {
        table_->setRowCount(0);
        return;
    }
    // Row i shows position i of the plan. Verify relies on this when it writes its results by
    // `row.index`, so the table must not be sorted or filtered.
    table_->setRowCount(int(plan->positions.size()));
    for (int i = 0; i < int(plan->positions.size()); ++i) {
        const busplan::TPosition& position = plan->positions[i];
        const QStringList cells = {QString::number(i + 1), DisplayAddress(position.address), position.label,
                                   position.commissioned ? QString::number(position.commissioned->serialNumber)
                                                         : QString(),
                                   position.parameterFile};
        for (int column = 0; column < cells.size(); ++column)
            table_->setItem(i, column, new QTableWidgetItem(cells[column]));
    }
}

// Escape and the window's close button both end up here. Closing during a run would delete a
// dialog opened by AddButtons while its own method is still on the stack, so the request is
// dropped without a word.
void TCommissioningDialog::reject()
{
    // Not while the commissioning waits on an operation in this dialog.
    if (!running_)
        QDialog::reject();
}

void TCommissioningDialog::Log(const QString& line) { log_->appendPlainText(line); }

// True whenever a run may not start: one is under way in this dialog, the operations cannot start
// or are using the link for a stream or a poll of the bus, or no plan is chosen.
bool TCommissioningDialog::Busy() const
{
    return running_ || !operations_.CanStart() || operations_.Streaming() || operations_.BusPolled() ||
           planPath_.isEmpty();
}

// Runs `work` to its end before returning. False means that it was not called, and the reason is
// in the log unless a run was already under way.
bool TCommissioningDialog::OnLink(const std::function<void(TBusCommissioning&, busplan::TBusPlan&)>& work)
{
    if (Busy()) {
        if (!running_)
            Log(planPath_.isEmpty() ? tr("План шины не выбран: откройте план или создайте новый")
                                    : tr("Сейчас нельзя: дождитесь конца операции, остановите поток результатов "
                                         "или обзор шины"));
        return false;
    }
    std::optional<busplan::TBusPlan> plan = LoadPlan();
    if (!plan)
        return false;
    // Set after the last early return, so no refusal can leave the dialog locked.
    running_ = true;
    link_.ChoosePort(ports_.currentText());
    {
        // The inner block ends the commissioning's life before running_ is cleared. The callback
        // gives the link's incoming data back to the operations; its receiver holds a pointer to
        // them and not to this dialog, which may be gone when data arrives.
        TBusCommissioning commissioning(link_, state_, [this] {
            link_.SetReceiver([operations = &operations_](const QByteArray& d) { operations->ReceiveData(d); });
        });
        work(commissioning, *plan);
    }
    running_ = false;
    host_.ForgetSensors();
    // Reads the file again, so serial numbers the work stored in it appear. It also rewrites every
    // cell, which is why Verify fills in its results only after OnLink has returned.
    ShowPlan();
    return true;
}

void TCommissioningDialog::Commission()
{
    // The result is not needed: a refused start has nothing to undo here.
    OnLink([this](TBusCommissioning& commissioning, busplan::TBusPlan& plan) {
        TWindowCommissionView view(this, [this](const QString& line) { Log(line); });
        const TCommissionEnd end = commissioning.Commission(plan, planPath_, view);
        Log(end == TCommissionEnd::Done ? tr("Ввод в эксплуатацию завершён") : tr("Ввод в эксплуатацию остановлен"));
    });
}

void TCommissioningDialog::Verify()
{
    // Rows and positions are copied out because the plan exists only while OnLink runs, and they
    // are needed after it has redrawn the table.
    std::vector<TVerifyRow> rows;
    std::vector<busplan::TPosition> positions;
    if (!OnLink([&](TBusCommissioning& commissioning, busplan::TBusPlan& plan) {
            rows = commissioning.Verify(plan, planPath_);
            positions = plan.positions;
        }))
        return;
    bool all = true;
    for (const TVerifyRow& row : rows) {
        // A sensor at an address outside the plan has no table row, so it is told in the log only
        // and skipped before `row.index` is used. It still makes the bus differ from the plan.
        if (row.unplanned) {
            Log(tr("Датчик %1 (серийный номер %2) отвечает на адресе, которого нет в плане")
                    .arg(DisplayAddress(row.address),
                         row.foundSerial ? QString::number(*row.foundSerial) : QStringLiteral("—")));
            all = false;
            continue;
        }
        QString parameters;
        switch (operations::ParametersOf(row)) {
        case TVerifiedParameters::Unplanned:
            break;
        case TVerifiedParameters::FileRefused:
            parameters = tr("файл параметров не читается");
            // The cell gets a short text; the reason itself goes to the log.
            Log(FileErrorText(*row.fileError));
            break;
        case TVerifiedParameters::TwoSensors:
            parameters = tr("вероятно, два датчика на адресе");
            break;
        case TVerifiedParameters::NoFile:
            parameters = QStringLiteral("—");
            break;
        case TVerifiedParameters::NotRead:
            parameters = tr("не прочитаны");
            break;
        case TVerifiedParameters::Equal:
            parameters = tr("совпадают");
            break;
        case TVerifiedParameters::Differ:
            parameters = tr("отличаются: %1").arg(operations::DifferenceNames(row));
            break;
        }
        const QString found = row.foundSerial ? QString::number(*row.foundSerial) : tr("нет ответа");
        // The serial number's cell becomes "planned / found": 1205 in the plan with no sensor
        // answering gives "1205 / нет ответа", and a position without a number where 1207 answers
        // gives "— / 1207". It stays so until ShowPlan runs again.
        table_->setItem(row.index, 3,
                        new QTableWidgetItem(QStringLiteral("%1 / %2").arg(
                            row.expectedSerial ? QString::number(*row.expectedSerial) : QStringLiteral("—"), found)));
        table_->setItem(row.index, 4, new QTableWidgetItem(parameters));
        all = all && row.Matches();
        if (!row.Matches()) {
            QStringList how;
            // One position can fall short in several ways at once; they are joined into a single
            // line with semicolons.
            for (const TMismatch mismatch : operations::MismatchesOf(row))
                how << MismatchText(mismatch, row);
            const busplan::TPosition& position = positions[std::size_t(row.index)];
            Log(tr("Позиция %1 (%2, адрес %3): %4")
                    .arg(row.index + 1)
                    .arg(position.label, DisplayAddress(row.address), how.join(QStringLiteral("; "))));
        }
    }
    // One row that does not match is enough for the second text; with no rows at all the first one
    // is logged.
    Log(all ? tr("Шина совпадает с планом") : tr("Шина не совпадает с планом"));
}

}  // namespace ui
