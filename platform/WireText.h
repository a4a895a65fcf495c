#pragma once
#include <QByteArray>
#include <QString>

namespace platform {
// Text that came over the wire (a model name), shown in the window: Windows-1251 bytes.
QString DecodeWireText(const QByteArray& bytes);
}  // namespace platform
