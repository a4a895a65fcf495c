#pragma once
// The client side of Telnet with the COM port control option (RFC 2217): the bytes that
// negotiate the option and set the remote port, the escaping of data, and the taking
// apart of what the server sends. Pure bytes, no socket; one owner.
//
// The option is offered on connecting (with binary transmission both ways, so that a
// carriage return crosses unchanged); settings are only sent once the server has agreed
// to it. A server that refuses still carries the data, at whatever speed it has.

#include "link/ComPortTypes.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstdint>

namespace ds_link {

class TTelnetComPort {
public:
    static constexpr std::uint8_t kIac = 255;
    static constexpr std::uint8_t kComPortOption = 44;

    // What the client says first.
    QByteArray Greeting();
    // The option was agreed to, or refused; neither while the server has not answered.
    bool Agreed() const { return us_[kComPortOption] == TState::Yes; }
    bool Refused() const { return us_[kComPortOption] == TState::No && offered_; }

    // Commands for the remote port; empty unless the option was agreed to.
    QByteArray LineSettings(const TCommPortSettings& settings) const;
    QByteArray ControlLines(bool dtr, bool rts) const;
    QByteArray Purge() const;  // both directions

    // Data as it goes on the wire: every IAC doubled.
    static QByteArray Escape(QByteArrayView data);
    // Takes bytes from the server (in any cut): returns the data among them; what the
    // client must answer to the server's negotiation is appended to `answer`.
    QByteArray Receive(QByteArrayView bytes, QByteArray& answer);
    // How many times the server has answered a speed change: it answers once the remote
    // port runs at the new speed.
    int SpeedAnswers() const { return speedAnswers_; }

private:
    enum class TState : std::uint8_t { No, Asked, Yes };
    enum class TParse : std::uint8_t { Data, Iac, Option, Sub, SubIac };

    static QByteArray Command(std::uint8_t command, QByteArrayView value);
    void Negotiate(std::uint8_t verb, std::uint8_t option, QByteArray& answer);

    std::array<TState, 256> us_{};   // options this side performs
    std::array<TState, 256> him_{};  // options the server performs
    bool offered_ = false;
    TParse parse_ = TParse::Data;
    std::uint8_t verb_ = 0;
    QByteArray sub_;  // the subnegotiation being received
    int speedAnswers_ = 0;
};

}  // namespace ds_link
