#pragma once
// The small rules the window's panels share for their status lines.

#include <QCoreApplication>
#include <QLabel>
#include <QString>

#include <cstddef>
#include <utility>

namespace ui {

// A status caption sized to its text.
void SetCaption(QLabel& label, const QString& text);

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
