#pragma once
// "Ввод в эксплуатацию…": a bus plan commissioned position by position, or a bus verified
// against its plan, with the operations' commissioning on the window's link; the plan
// opened, or made and changed in the plan editor (ui/PlanEditor.h). Its two buttons sit
// in the free space of page "Найти датчик".

#include "operations/Commissioning.h"

#include <QDialog>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace operations {
class TOperations;
}  // namespace operations
namespace protocol {
class TRunState;
}  // namespace protocol
namespace ds_link {
class TPort;
}  // namespace ds_link

namespace ui {

class TPanelHost;

class TCommissioningDialog final : public QDialog {
    Q_OBJECT

public:
    // Over `window`, on the port that `ports` names when a run starts.
    // `state` is the run state of `link`, which the commissioning works in.
    TCommissioningDialog(QWidget& window, TPanelHost& host, const QComboBox& ports, ds_link::TPort& link,
                         protocol::TRunState& state, operations::TOperations& operations);

    enum class TPlanChoice { Open, Create, Cancel };

    // Without a plan: asks whether to open one or to make one, and does it; true when a
    // plan was opened.
    bool OfferPlan();
    void ChoosePlan();
    // The plan editor, on a new plan or on the plan chosen; the dialog takes the plan saved.
    void NewPlan();
    void EditPlan();
    void Commission();
    void Verify();

    // Adds the buttons that open the dialog to `page` (of the window that `host` is).
    static void AddButtons(QWidget& page, TPanelHost& host, const QComboBox& ports, ds_link::TPort& link,
                           protocol::TRunState& state, operations::TOperations& operations);

    void reject() override;

    // The prompts, replaceable (tests): the plan file chosen (empty when cancelled), and
    // the answer to "connect the sensor of this position". Unset: a file dialog and a
    // message box.
    static inline std::function<QString(QWidget* parent)> ChoosePlanFile;
    static inline std::function<operations::TCommissionAnswer(int index,
                                                              const operations::busplan::TPosition& position)>
        AnswerConnect;
    // The answer to "no plan: open one or make one?".
    static inline std::function<TPlanChoice(QWidget* parent)> AnswerNoPlan;

private:
    // The chosen plan, or none (said in the log).
    std::optional<operations::busplan::TBusPlan> LoadPlan();
    // Runs `work` on the chosen plan with the commissioning on the window's link; false
    // when nothing ran. Its operations empty the window's found sensors.
    bool OnLink(const std::function<void(operations::TBusCommissioning& commissioning,
                                         operations::busplan::TBusPlan& plan)>& work);
    void ShowPlan();
    void OpenEditor(const QString& path, const operations::busplan::TBusPlan& plan);
    void Log(const QString& line);
    bool Busy() const;

    TPanelHost& host_;
    const QComboBox& ports_;
    ds_link::TPort& link_;
    protocol::TRunState& state_;
    operations::TOperations& operations_;
    QString planPath_;
    QLabel* planLabel_;
    QPushButton* editButton_;
    QPushButton* commissionButton_;
    QPushButton* verifyButton_;
    QTableWidget* table_;
    QPlainTextEdit* log_;
    bool running_ = false;
};

}  // namespace ui
