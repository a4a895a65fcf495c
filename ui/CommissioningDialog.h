#pragma once
// "Ввод в эксплуатацию…": a bus plan commissioned position by position, or a bus verified
// against its plan, with the operations' commissioning on the window's link. Its two
// buttons sit in the free space of page "Найти датчик".

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QTableWidget;
class TForm1;
class TLinkPort;
class TOperations;

class TCommissioningDialog final : public QDialog {
    Q_OBJECT

public:
    TCommissioningDialog(TForm1& form, TLinkPort& link, TOperations& operations);

    void ChoosePlan();
    void Commission();
    void Verify();

    // Adds the page's buttons that open the dialog.
    static void AddButtons(TForm1& form, TLinkPort& link, TOperations& operations);

    void reject() override;

private:
    void ShowPlan();
    void Log(const QString& line);
    bool Busy() const;

    TForm1& form_;
    TLinkPort& link_;
    TOperations& operations_;
    QString planPath_;
    QLabel* planLabel_;
    QTableWidget* table_;
    QPlainTextEdit* log_;
    bool running_ = false;
};
