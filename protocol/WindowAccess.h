#pragma once
// What the protocol and the operations do with the window's controls. The window
// implements it; tests substitute a recording fake. Controls are named by their
// object names ("Label2", "ComboBox1", ...). Every method except SelectedSensorText()
// runs on the window's thread; workers reach them through platform::Synchronize.

#include <QString>
#include <QStringList>

class TWindowAccess {
public:
    virtual ~TWindowAccess() = default;

    // Caption of a label, text of an edit or of an editable drop-down box.
    virtual void SetText(const char* control, const QString& text) = 0;
    virtual QString Text(const char* control) const = 0;

    // Drop-down boxes and radio groups; -1 is no item.
    virtual int ItemIndex(const char* control) const = 0;
    virtual void SetItemIndex(const char* control, int index) = 0;
    virtual QStringList Items(const char* control) const = 0;
    virtual void AddItem(const char* control, const QString& item) = 0;
    virtual void SetItems(const char* control, const QStringList& items) = 0;

    // Multi-line texts.
    virtual void AppendLine(const char* control, const QString& line) = 0;
    virtual void ClearLines(const char* control) = 0;

    // ProgressBar1.
    virtual void SetProgressMax(int maximum) = 0;
    virtual void SetProgressPosition(int position) = 0;
    virtual void StepProgress() = 0;

    // Chart1 with Series1. Setting a left axis limit that crosses the other one fails
    // with an exception.
    virtual void ClearSeries() = 0;
    virtual void AddPoint(double x, double y) = 0;
    virtual void DeleteOldestPoint() = 0;
    virtual void SetLeftAxisAutomatic(bool automatic) = 0;
    virtual void SetLeftAxisMaximum(double maximum) = 0;
    virtual void SetLeftAxisMinimum(double minimum) = 0;

    // The text of ComboBox1, from a copy kept current on the window's thread; any thread.
    virtual QString SelectedSensorText() const = 0;
};

// The window in use, or null before it exists and after it is gone.
TWindowAccess* Window();
void SetWindow(TWindowAccess* window);
