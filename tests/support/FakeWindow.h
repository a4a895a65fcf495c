/*
 * Stands in for the program's window by turning each write into a plain record a test can read
 * back. Its constructor registers it through SetWindow and its destructor passes null there, so it
 * must outlive the code under test that uses the window. Text, list, chart and axis calls change
 * the public fields directly. The selected sensor text alone is held behind a mutex.
 */
#pragma once
// A window for tests of the protocol and the operations: records what is shown.

#include "protocol/WindowAccess.h"

#include <QHash>
#include <QPointF>
#include <QVector>

#include <mutex>

class TFakeWindow final : public TWindowAccess {
public:
    // Keep one such window alive at a time: the destructor passes null no matter which window was
    // registered last.
    TFakeWindow() { SetWindow(this); }
    ~TFakeWindow() override { SetWindow(nullptr); }

    QHash<QByteArray, QString> texts;
    QHash<QByteArray, int> indexes;
    QHash<QByteArray, QStringList> items;
    QHash<QByteArray, QStringList> lines;
    QVector<QPointF> points;
    int progressMax = 100;
    int progress = 0;
    bool axisAutomatic = true;
    double axisMax = 0, axisMin = 0;
    // Counts each SetText call, also one that writes the text already shown.
    int labelWrites = 0;

    void SetSelected(const QString& text)
    {
        std::lock_guard lock(mutex_);
        selected_ = text;
    }

    void SetText(const char* c, const QString& t) override
    {
        texts[c] = t;
        ++labelWrites;
    }
    QString Text(const char* c) const override { return texts.value(c); }
    // A control whose index was never set answers -1, not 0, which would mean its first item.
    int ItemIndex(const char* c) const override { return indexes.value(c, -1); }
    void SetItemIndex(const char* c, int i) override { indexes[c] = i; }
    QStringList Items(const char* c) const override { return items.value(c); }
    void AddItem(const char* c, const QString& i) override { items[c] << i; }
    void SetItems(const char* c, const QStringList& i) override { items[c] = i; }
    void AppendLine(const char* c, const QString& l) override { lines[c] << l; }
    void ClearLines(const char* c) override { lines[c].clear(); }
    void SetProgressMax(int m) override { progressMax = m; }
    void SetProgressPosition(int p) override { progress = p; }
    void StepProgress() override { ++progress; }
    void ClearSeries() override { points.clear(); }
    void AddPoint(double x, double y) override { points.push_back({x, y}); }
    void DeleteOldestPoint() override
    {
        // removeFirst requires a non-empty vector, so a delete on an empty chart is ignored.
        if (!points.isEmpty())
            points.removeFirst();
    }
    void SetLeftAxisAutomatic(bool a) override { axisAutomatic = a; }
    void SetLeftAxisMaximum(double m) override { axisMax = m; }
    void SetLeftAxisMinimum(double m) override { axisMin = m; }
    QString SelectedSensorText() const override
    {
        std::lock_guard lock(mutex_);
        return selected_;
    }

private:
    // Guards selected_ only; the public records have no lock and must not be used from two threads
    // at once.
    mutable std::mutex mutex_;
    QString selected_;
};
