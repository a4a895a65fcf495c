#pragma once
// The main window: its controls from Unit1.ui, the button handlers, the launcher of
// operations and its completion handler, and the window side of TWindowAccess.

#include "protocol/WindowAccess.h"
#include "ui_Unit1.h"

#include <QHash>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TCommPortDriver;
class TMasterThread;

class TForm1 final : public QWidget, public TWindowAccess {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    Ui::TForm1 ui;
    TCommPortDriver* CommPortDriver1 = nullptr;

    // Start-up and the port list.
    void FormCreate();
    void FindCom();

    // Handlers.
    void Button1Click(QObject* sender);
    void Button2Click(QObject* sender);
    void Button3Click(QObject* sender);
    void Button4Click(QObject* sender);
    void Button5Click(QObject* sender);
    void Button6Click(QObject* sender);
    void Button7Click(QObject* sender);
    void Button8Click(QObject* sender);
    void Button9Click(QObject* sender);
    void Button10Click(QObject* sender);
    void Button11Click(QObject* sender);
    void Button15Click(QObject* sender);
    void CommPortDriver1ReceiveData(QObject* sender, const char* dataPtr, int dataSize);

    // The launcher.
    void LaunchThread(std::uint8_t code);
    void LaunchTreadOnTerminate(TMasterThread* sender);
    void ResetFormElements();
    void ThickMeterTreadOnTerminate(QObject* sender);

    void SetComPortSpeed(std::int32_t baud);
    void AddIDInfo();

    // Ends the run's threads before the window goes: nothing may touch it afterwards.
    // False when some thread did not end within the limit.
    static bool EndRun(std::chrono::milliseconds limit);

    // TWindowAccess
    void SetText(const char* control, const QString& text) override;
    QString Text(const char* control) const override;
    int ItemIndex(const char* control) const override;
    void SetItemIndex(const char* control, int index) override;
    QStringList Items(const char* control) const override;
    void AddItem(const char* control, const QString& item) override;
    void SetItems(const char* control, const QStringList& items) override;
    void AppendLine(const char* control, const QString& line) override;
    void ClearLines(const char* control) override;
    void SetProgressMax(int maximum) override;
    void SetProgressPosition(int position) override;
    void StepProgress() override;
    void ClearSeries() override;
    void AddPoint(double x, double y) override;
    void DeleteOldestPoint() override;
    void SetLeftAxisAutomatic(bool automatic) override;
    void SetLeftAxisMaximum(double maximum) override;
    void SetLeftAxisMinimum(double minimum) override;
    QString SelectedSensorText() const override;

    // The general error report: runs a handler, and shows its failure in a message box
    // (one box at a time).
    void Guarded(const std::function<void()>& handler);

private:
    QWidget* Control(const char* name) const;
    void WireHandlers();
    bool HasSensors() const;
    void LaunchIfSensors(std::uint8_t code);
    bool SearchPassEnded();
    void ShowError(const QString& text);
    void ShowTimeoutMessage();

    QHash<QByteArray, QWidget*> controls_;
    mutable std::mutex selectedMutex_;
    QString selectedText_;  // copy of ComboBox1's text, guarded by selectedMutex_
    std::vector<std::unique_ptr<TMasterThread>> supervisors_;
    bool errorBoxOpen_ = false;
};
