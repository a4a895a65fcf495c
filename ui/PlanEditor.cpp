/*
 * Edits a bus plan held in plan_ through a table rebuilt from it. The buttons change plan_ and
 * then call ShowPlan, while typed labels and addresses travel the other way through TakeEdit;
 * showing_ marks changes made by the code itself, so they are not taken for edits. A table row and
 * an index in plan_.positions are the same number, which the handlers rely on. Save works on
 * copies, and only a written file makes them the new path_ and plan_ and emits Saved.
 */
#include "ui/PlanEditor.h"

#include "operations/RegisterMap.h"
#include "protocol/Address.h"
#include "ui/FileErrorText.h"
#include "ui/PanelHost.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <utility>

namespace ui {

namespace busplan = operations::busplan;
namespace json = operations::json;
namespace regmap = operations::regmap;

using protocol::DisplayAddress;
using protocol::kFirstAddress;
using protocol::kLastAddress;

namespace {

// The order must match the header labels and the table's four columns. The enum is unscoped so
// that its values pass to Qt as plain column numbers.
enum TColumn { Address, Label, Parameters, Commissioned };

// The address is kept as a number under this role beside the cell's text, so nothing has to parse
// the formatted text back.
constexpr int kAddressRole = Qt::UserRole;

// The address typed as a number, shown as "10 (0x0A)".
class TAddressDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* box = new QSpinBox(parent);
        // The range keeps an address outside the permitted ones from being entered at all; a
        // repeated one is still possible and is reported on saving.
        box->setRange(kFirstAddress, kLastAddress);
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // The inherited version would take the cell's formatted text, which is no value for a spin
        // box.
        static_cast<QSpinBox*>(editor)->setValue(index.data(kAddressRole).toInt());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        auto* box = static_cast<QSpinBox*>(editor);
        // Turns digits still being typed into the box's value; without it value() could return the
        // previous number.
        box->interpretText();
        // Only the number is stored here. The itemChanged that follows brings TakeEdit, which
        // updates the plan and the visible text.
        model->setData(index, box->value(), kAddressRole);
    }
};

QString DefaultFolder(const QString& path) { return path.isEmpty() ? QString() : QFileInfo(path).absolutePath(); }

}  // namespace

// An empty path stands for a plan that has no file yet; Save then asks for one.
TPlanEditor::TPlanEditor(QWidget& parent, TPanelHost& host, QString path, busplan::TBusPlan plan)
    : QDialog(&parent), Table(new QTableWidget(0, 4, this)), host_(host), path_(std::move(path)),
      plan_(std::move(plan)), pathLabel_(new QLabel(this)), speed_(new QComboBox(this)), status_(new QLabel(this))
{
    setWindowTitle(tr("План шины"));
    setWindowModality(Qt::WindowModal);
    // The dialog deletes itself when closed, so it must be created with new and not used
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);

    pathLabel_->setWordWrap(true);
    pathLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* speedCaption = new QLabel(tr("Скорость шины"), this);
    speed_->setObjectName(QStringLiteral("PlanSpeedBox"));
    // Each rate is also the item's data, so ShowPlan finds the item by rate and the list's order
    // does not matter.
    for (const std::int32_t rate : regmap::UartSpeedRates())
        speed_->addItem(tr("%1 бод").arg(rate), rate);
    speedCaption->setBuddy(speed_);

    Table->setObjectName(QStringLiteral("PlanTable"));
    Table->setHorizontalHeaderLabels({tr("Адрес"), tr("Метка"), tr("Файл параметров"), tr("Введён")});
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setSelectionMode(QAbstractItemView::SingleSelection);
    Table->setItemDelegateForColumn(Address, new TAddressDelegate(Table));
    Table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    QHeaderView* header = Table->horizontalHeader();
    header->setSectionResizeMode(Address, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(Label, QHeaderView::Stretch);
    header->setSectionResizeMode(Parameters, QHeaderView::Stretch);
    header->setSectionResizeMode(Commissioned, QHeaderView::ResizeToContents);

    status_->setObjectName(QStringLiteral("PlanStatus"));
    status_->setWordWrap(true);

    const std::pair<const char*, QString> actions[] = {
        {"AddPositionButton", tr("Добавить")},
        {"RemovePositionButton", tr("Удалить")},
        {"MoveUpButton", tr("Выше")},
        {"MoveDownButton", tr("Ниже")},
        {"ParameterFileButton", tr("Файл параметров…")},
        {"NoParameterFileButton", tr("Без файла")},
        {"FromFoundButton", tr("Создать из найденных")},
    };
    // Matched with the captions above by index, so an entry added to or moved in one array needs
    // the same change in the other.
    const std::function<void()> handlers[] = {
        [this] { AddPosition(); },   [this] { RemovePosition(); },      [this] { MovePosition(-1); },
        [this] { MovePosition(1); }, [this] { ChooseParameterFile(); }, [this] { ClearParameterFile(); },
        [this] { MakeFromFound(); },
    };
    auto* side = new QVBoxLayout;
    for (std::size_t i = 0; i < std::size(actions); ++i) {
        auto* button = new QPushButton(actions[i].second, this);
        button->setObjectName(QString::fromLatin1(actions[i].first));
        // In a dialog a focused push button would otherwise answer Enter; this leaves Enter to the
        // save button.
        button->setAutoDefault(false);
        // The handler is copied into the slot, since the array does not outlive the constructor.
        connect(button, &QPushButton::clicked, this, [this, handler = handlers[i]] { Guarded(host_, handler); });
        side->addWidget(button);
        // Sets the buttons apart in groups: four that work on rows, two for the parameter file,
        // and the one that uses the search.
        if (i == 3 || i == 5)
            side->addSpacing(12);
    }
    side->addStretch();
    auto* save = new QPushButton(tr("Сохранить"), this);
    save->setObjectName(QStringLiteral("SavePlanButton"));
    save->setDefault(true);
    auto* close = new QPushButton(tr("Закрыть"), this);
    close->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pathLabel_);
    auto* speedRow = new QHBoxLayout;
    speedRow->addWidget(speedCaption);
    speedRow->addWidget(speed_);
    speedRow->addStretch();
    layout->addLayout(speedRow);
    auto* middle = new QHBoxLayout;
    middle->addWidget(Table, 1);
    middle->addLayout(side);
    layout->addLayout(middle, 1);
    layout->addWidget(status_);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(save);
    bottom->addWidget(close);
    layout->addLayout(bottom);
    resize(760, 440);

    connect(Table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) { TakeEdit(item); });
    // Cells of this column are not editable, so the double click opens no cell editor beside the
    // file dialog.
    connect(Table, &QTableWidget::cellDoubleClicked, this, [this](int, int column) {
        if (column == Parameters)
            Guarded(host_, [this] { ChooseParameterFile(); });
    });
    connect(speed_, &QComboBox::currentIndexChanged, this,
            [this](int index) { plan_.baud = speed_->itemData(index).toInt(); });
    connect(save, &QPushButton::clicked, this, [this] { Guarded(host_, [this] { Save(); }); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    ShowPlan(0);
    if (plan_.positions.empty())
        ShowStatus(tr("Добавьте позиции или создайте их из датчиков, найденных последним поиском"));
}

// Replaces every item of the table, so item pointers taken before the call are no longer valid. A
// selected row outside the table, such as -1 or 0 for an empty plan, selects nothing.
void TPlanEditor::ShowPlan(int selected)
{
    // Filling the table raises itemChanged for the new items; while this is set TakeEdit ignores
    // it.
    showing_ = true;
    pathLabel_->setText(path_.isEmpty() ? tr("Новый план, ещё не сохранён")
                                        : tr("План: %1").arg(QDir::toNativeSeparators(path_)));
    speed_->setCurrentIndex(speed_->findData(plan_.baud));
    Table->setRowCount(int(plan_.positions.size()));
    for (int i = 0; i < int(plan_.positions.size()); ++i) {
        const busplan::TPosition& position = plan_.positions[std::size_t(i)];
        auto* address = new QTableWidgetItem(DisplayAddress(position.address));
        // Set together with the text, because the delegate's editor starts from this number.
        address->setData(kAddressRole, position.address);
        auto* file = new QTableWidgetItem(QDir::toNativeSeparators(position.parameterFile));
        file->setFlags(file->flags() & ~Qt::ItemIsEditable);
        file->setToolTip(tr("Двойной щелчок выбирает файл параметров"));
        // Shows the serial number recorded for the position, or a dash when there is none. The
        // cell is read-only, as is the file cell, which changes only through its buttons or a
        // double click.
        auto* done = new QTableWidgetItem(position.commissioned ? QString::number(position.commissioned->serialNumber)
                                                                : QStringLiteral("—"));
        done->setFlags(done->flags() & ~Qt::ItemIsEditable);
        Table->setItem(i, Address, address);
        Table->setItem(i, Label, new QTableWidgetItem(position.label));
        Table->setItem(i, Parameters, file);
        Table->setItem(i, Commissioned, done);
    }
    if (selected >= 0 && selected < Table->rowCount())
        Table->selectRow(selected);
    showing_ = false;
}

void TPlanEditor::TakeEdit(QTableWidgetItem* item)
{
    // Ignores changes made by the code itself, and rows past the end of the plan.
    if (showing_ || item->row() >= int(plan_.positions.size()))
        return;
    busplan::TPosition& position = plan_.positions[std::size_t(item->row())];
    if (item->column() == Label) {
        position.label = item->text();
    } else if (item->column() == Address) {
        // Setting the text raises itemChanged again, so showing_ is raised around it to stop a
        // second pass. Entering 10 stores 10 in the plan and then shows "10 (0x0A)".
        position.address = item->data(kAddressRole).toInt();
        showing_ = true;
        item->setText(DisplayAddress(position.address));
        showing_ = false;
    }
}

// Returns -1 when nothing is selected. The table selects single whole rows, so the first range's
// top row is the selection.
int TPlanEditor::SelectedRow() const
{
    const QList<QTableWidgetSelectionRange> ranges = Table->selectedRanges();
    return ranges.isEmpty() ? -1 : ranges.first().topRow();
}

void TPlanEditor::ShowStatus(const QString& text, bool problem)
{
    status_->setText(text);
    // The empty style takes back the red left by an earlier problem.
    status_->setStyleSheet(problem ? QStringLiteral("color: #a00000;") : QString());
}

void TPlanEditor::AddPosition()
{
    busplan::TPosition position;
    position.address = busplan::FreeAddress(plan_);
    // FreeAddress returns 0 when no address is left, and the plan stays unchanged.
    if (position.address == 0) {
        ShowStatus(tr("Все адреса от 1 до 255 уже заняты"), true);
        return;
    }
    // The new position goes below the selected one, or to the end without a selection: in a plan
    // of three, selecting row 1 inserts at 2, selecting none inserts at 3.
    const int row = SelectedRow() < 0 ? int(plan_.positions.size()) : SelectedRow() + 1;
    plan_.positions.insert(plan_.positions.begin() + row, position);
    ShowPlan(row);
    // Must follow ShowPlan, which has just created the item being edited.
    Table->editItem(Table->item(row, Label));
}

void TPlanEditor::RemovePosition()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    plan_.positions.erase(plan_.positions.begin() + row);
    // The selection stays on the row number, now the next position, or steps up when the last was
    // removed. Removing row 2 of three gives min(2, 1) = 1; removing the only row gives -1, no
    // selection.
    ShowPlan(std::min(row, int(plan_.positions.size()) - 1));
}

void TPlanEditor::MovePosition(int by)
{
    const int row = SelectedRow();
    const int to = row + by;
    // The row needs its own test: with nothing selected, moving down gives -1 + 1 = 0, which looks
    // like a valid target.
    if (row < 0 || to < 0 || to >= int(plan_.positions.size()))
        return;
    std::swap(plan_.positions[std::size_t(row)], plan_.positions[std::size_t(to)]);
    // The selection follows the moved position, so repeated clicks carry it further.
    ShowPlan(to);
}

void TPlanEditor::ChooseParameterFile()
{
    const int row = SelectedRow();
    if (row < 0) {
        ShowStatus(tr("Выберите позицию в таблице"));
        return;
    }
    // A callback set in ChooseParameterPath takes the place of the file dialog; either way an
    // empty answer leaves the position as it was.
    const QString chosen = ChooseParameterPath
                               ? ChooseParameterPath(this)
                               : QFileDialog::getOpenFileName(this, tr("Файл параметров позиции"), DefaultFolder(path_),
                                                              tr("Файлы параметров (*.json);;Все файлы (*)"));
    if (chosen.isEmpty())
        return;
    // The plan names it from its own folder; a plan not saved yet, in full until it is.
    plan_.positions[std::size_t(row)].parameterFile =
        path_.isEmpty() ? QFileInfo(chosen).absoluteFilePath() : busplan::StoredParameterPath(path_, chosen);
    ShowPlan(row);
}

void TPlanEditor::ClearParameterFile()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    plan_.positions[std::size_t(row)].parameterFile.clear();
    ShowPlan(row);
}

void TPlanEditor::MakeFromFound()
{
    const std::vector<operations::TSensorInfo> found = host_.FoundSensors();
    busplan::TBusPlan made = busplan::FromSensors(found);
    // Tested before the question, so a search without sensors can never empty an existing plan.
    if (made.positions.empty()) {
        ShowStatus(tr("Нет найденных датчиков: сначала выполните поиск на странице «Найти датчик»"), true);
        return;
    }
    // A plan without positions is replaced without asking.
    if (!plan_.positions.empty()) {
        const bool replace =
            ConfirmReplace
                ? ConfirmReplace(this)
                : QMessageBox::question(this, windowTitle(),
                                        tr("Заменить позиции плана датчиками последнего поиска?")) == QMessageBox::Yes;
        if (!replace)
            return;
    }
    made.port = plan_.port;  // the positions are the search's; where the bus hangs stays
    // Everything except the port comes from the search, including the bus speed; old labels,
    // parameter files and commissioning records go. path_ stays, so the next save writes to the
    // same file.
    plan_ = std::move(made);
    ShowPlan(0);
    ShowStatus(tr("Позиций из найденных датчиков: %1. Впишите метки и сохраните план.").arg(plan_.positions.size()));
}

// Returns false when the user cancels or the plan is refused, leaving path_ and plan_ as they
// were. Exceptions other than EFileError pass on to the caller.
bool TPlanEditor::Save()
{
    QString path = path_;
    busplan::TBusPlan plan = plan_;
    if (path.isEmpty()) {
        path = ChooseSavePath ? ChooseSavePath(this)
                              : QFileDialog::getSaveFileName(this, tr("Сохранить план шины"), QString(),
                                                             tr("План шины (*.json);;Все файлы (*)"));
        if (path.isEmpty())
            return false;
        // A name without a suffix gets one, so "bus" becomes "bus.json", while "bus.txt" is kept.
        if (QFileInfo(path).suffix().isEmpty())
            path += QStringLiteral(".json");
        // Parameter files chosen before the first save are held as full paths; now that the plan
        // has a folder they are restated from it. This is done on the copy, so a refused save
        // keeps the full paths.
        busplan::Rebase(plan, QString(), path);
    }
    try {
        // Runs before the write, so a plan that fails the check does not reach the file.
        busplan::Check(plan, path);
        busplan::Save(path, plan);
    } catch (const json::EFileError& failure) {
        // The row the check names: by its key, or by its parameter file.
        static const QRegularExpression position(QStringLiteral("^positions\\[(\\d+)\\]"));
        const json::TFileError& error = failure.Error();
        // A key beginning "positions[2]" captures 2, which is the table row as it stands; messages
        // add 1, so the user reads position 3.
        const QRegularExpressionMatch match = position.match(error.key);
        if (match.hasMatch())
            Table->selectRow(match.captured(1).toInt());
        // An error inside a parameter file is matched by resolving each position's path. If
        // several positions share the file, the last of them ends up selected.
        for (int i = 0; i < int(plan.positions.size()); ++i)
            if (error.document == json::TDocument::ParameterFile &&
                busplan::ParameterPath(path, plan.positions[std::size_t(i)]) == error.path)
                Table->selectRow(i);
        const QRegularExpressionMatch earlier = position.match(error.earlierKey);
        // Both keys are needed to name the pair: positions[1] and positions[3] are reported as 2
        // and 4. Other errors get the general text below.
        if (error.kind == json::TFileErrorKind::RepeatedValue && match.hasMatch() && earlier.hasMatch()) {
            const int row = match.captured(1).toInt();
            ShowStatus(tr("План не сохранён: у позиций %1 и %2 один адрес %3, а у каждого датчика шины свой")
                           .arg(earlier.captured(1).toInt() + 1)
                           .arg(row + 1)
                           .arg(DisplayAddress(plan.positions[std::size_t(row)].address)),
                       true);
            return false;
        }
        ShowStatus(tr("План не сохранён: %1").arg(FileErrorText(error)), true);
        return false;
    }
    path_ = path;
    plan_ = plan;
    // Shows the new path and the restated file names, keeping the selected row.
    ShowPlan(SelectedRow());
    ShowStatus(tr("План сохранён"));
    // Comes after path_ and plan_ are updated, so a receiver that turns back to the editor finds
    // the saved state.
    emit Saved(path_);
    return true;
}

}  // namespace ui
