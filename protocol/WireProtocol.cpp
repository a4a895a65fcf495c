#include "protocol/WireProtocol.h"

#include "link/LinkPort.h"
#include "protocol/DeviceUnit.h"
#include "protocol/SharedState.h"

bool SendRequest(TLinkPort& link, const QByteArray& text)
{
    if (!ReplyReady.exchange(false, std::memory_order_acq_rel))
        return false;
    link.Send(text);
    return true;
}

QByteArray ScanRequest(std::int32_t number) { return "#" + AddressText(number) + "R01\r"; }

bool OverlappedScanAnswer(QByteArrayView piece, QByteArrayView next)
{
    const QByteArrayView address = AnswerAddress(piece);
    if (address.isEmpty())
        return false;
    // "!", the address, "R01", the address again, CR.
    const QByteArray whole = "!" + address.toByteArray() + "R01" + address.toByteArray() + "\r";
    if (piece.size() == whole.size())
        return piece != whole;
    return piece.size() < whole.size() && AnswerAddress(next) == address;
}

QByteArrayView AnswerAddress(QByteArrayView text)
{
    auto isHexDigit = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
    if (text.size() < 3 || (text[0] != '!' && text[0] != '%') || !isHexDigit(text[1]) || !isHexDigit(text[2]))
        return {};
    return text.sliced(1, 2);
}
