#pragma once
// The small rules the window's panels share for their status lines.

#include "operations/Views.h"

#include <QCoreApplication>
#include <QLabel>
#include <QString>

#include <cstddef>
#include <functional>
#include <utility>

namespace ui {

class TPanelHost;

// A status caption sized to its text.
void SetCaption(QLabel& label, const QString& text);

// "Датчик не выбран…": an operation on the selected sensor with no sensor found.
QString NoSensorText();
// Launches `operation` on the selected sensor, or shows NoSensorText() with `showStatus`
// when the host offers none.
void LaunchIfSensors(TPanelHost& host, operations::TOperation operation,
                     const std::function<void(const QString&)>& showStatus);

// The caption of `status` in a table of untranslated captions of `context`.
template <typename Status, std::size_t N>
QString CaptionOf(const char* context, const std::pair<Status, const char*> (&captions)[N], Status status)
{
    for (const auto& [key, caption] : captions)
        if (key == status)
            return QCoreApplication::translate(context, caption);
    return {};
}

}  // namespace ui
