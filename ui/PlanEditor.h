#pragma once
// The bus plan editor of "Ввод в эксплуатацию…": the bus's speed and a table of positions
// (address, label, parameter file), rows added, removed and moved, or one a sensor of the
// last search ("Создать из найденных"). A plan is saved only when it passes the check that
// commissioning makes (operations/BusPlan.h), else the table shows what is wrong.

#include "operations/BusPlan.h"

#include <QDialog>
#include <QString>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

namespace ui {

class TPanelHost;

class TPlanEditor final : public QDialog {
    Q_OBJECT

public:
    // Over `parent`: `plan` as loaded from `path`, or a new plan when `path` is empty.
    TPlanEditor(QWidget& parent, TPanelHost& host, QString path, operations::busplan::TBusPlan plan);

    const QString& Path() const { return path_; }
    const operations::busplan::TBusPlan& Plan() const { return plan_; }

    // The buttons' actions, on the selected row.
    void AddPosition();
    void RemovePosition();
    void MovePosition(int by);
    void ChooseParameterFile();
    void ClearParameterFile();
    void MakeFromFound();
    // Checked, then saved (a new plan where the user says); false when not saved.
    bool Save();

    // The prompts, replaceable (tests): where a new plan goes and which parameter file a
    // position takes (empty when cancelled), and whether the found sensors replace the
    // positions there are. Unset: a file dialog and a message box.
    static inline std::function<QString(QWidget* parent)> ChooseSavePath;
    static inline std::function<QString(QWidget* parent)> ChooseParameterPath;
    static inline std::function<bool(QWidget* parent)> ConfirmReplace;

    QTableWidget* const Table;

signals:
    void Saved(const QString& path);

private:
    void ShowPlan(int selected);
    void TakeEdit(QTableWidgetItem* item);
    int SelectedRow() const;
    void ShowStatus(const QString& text, bool problem = false);

    TPanelHost& host_;
    QString path_;
    operations::busplan::TBusPlan plan_;
    QLabel* pathLabel_;
    QComboBox* speed_;
    QLabel* status_;
    bool showing_ = false;  // the table is being filled: its changes are not edits
};

}  // namespace ui
