#pragma once
// A sensor's address as a person writes and reads it: decimal, as the window lists the
// sensors, or hexadecimal after "0x" ("10" and "0x0A" are the same sensor); named both
// ways, "10 (0x0A)". The wire keeps its two hexadecimal digits (protocol/WireProtocol.h).
// Each face words a refusal in its own language.

#include <QString>
#include <QStringView>

namespace protocol {

inline constexpr int kFirstAddress = 1;
inline constexpr int kLastAddress = 255;

enum class TAddressProblem {
    None,
    Empty,       // nothing written
    NotANumber,  // neither decimal digits nor hexadecimal ones after "0x"
    NotDecimal,  // hexadecimal digits without "0x" ("0A"): `address` is what they mean in hexadecimal
    OutOfRange,  // a number outside 1..255
};

struct TParsedAddress {
    TAddressProblem problem = TAddressProblem::None;
    // The address; with NotDecimal, the address the digits name in hexadecimal.
    int address = 0;
    bool Valid() const { return problem == TAddressProblem::None; }
};

// Blanks around the text are ignored.
TParsedAddress ParseAddress(QStringView text);

// "0x0A".
QString HexAddress(int address);
// "10 (0x0A)".
QString DisplayAddress(int address);

}  // namespace protocol
