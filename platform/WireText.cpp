/*
 * Decodes bytes as Windows-1251, or as Latin-1 when Qt offers no decoder for that name.
 */
#include "platform/WireText.h"

#include <QStringDecoder>

namespace platform {

QString DecodeWireText(const QByteArray& bytes)
{
    QStringDecoder decoder("windows-1251");
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

}  // namespace platform
