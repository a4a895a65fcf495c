// The Telnet COM port control client: what it offers, how it answers the server, the
// commands for the remote port and the data it takes out of the server's bytes.

#include "link/Rfc2217.h"

#include <QTest>

using namespace ds_link;

using ds_link::TCommPortSettings;
using ds_link::TTelnetComPort;

namespace {

QByteArray Bytes(std::initializer_list<int> bytes)
{
    QByteArray out;
    for (const int byte : bytes)
        out += char(byte);
    return out;
}

constexpr int IAC = 255, SB = 250, SE = 240, WILL = 251, WONT = 252, DO = 253, DONT = 254;
constexpr int COMPORT = 44, BINARY = 0, SGA = 3, ECHO = 1;

}  // namespace

class TestRfc2217 : public QObject {
    Q_OBJECT

private slots:
    void offersTheOptionAndSendsSettingsOnceAgreed()
    {
        TTelnetComPort telnet;
        QCOMPARE(telnet.Greeting(), Bytes({IAC, WILL, COMPORT, IAC, WILL, BINARY, IAC, DO, BINARY, IAC, DO, SGA}));
        TCommPortSettings settings;
        settings.speed = br19200;
        QVERIFY(telnet.LineSettings(settings).isEmpty());  // not before the server agreed

        QByteArray answer;
        QCOMPARE(telnet.Receive(Bytes({IAC, DO, COMPORT, 'a', IAC, WILL, BINARY, IAC, DO, ECHO, 'b'}), answer),
                 QByteArray("ab"));
        QCOMPARE(answer, Bytes({IAC, WONT, ECHO}));  // what was asked for is not answered again
        QVERIFY(telnet.Agreed());

        // 19200 = 0x00004B00, 8 data bits, no parity, one stop bit, no flow control.
        QCOMPARE(telnet.LineSettings(settings),
                 Bytes({IAC,     SB, COMPORT, 1,   0,   0,   0x4B,    0,       IAC, SE,  IAC, SB,  COMPORT,
                        2,       8,  IAC,     SE,  IAC, SB,  COMPORT, 3,       1,   IAC, SE,  IAC, SB,
                        COMPORT, 4,  1,       IAC, SE,  IAC, SB,      COMPORT, 5,   1,   IAC, SE}));
        QCOMPARE(telnet.ControlLines(true, false),
                 Bytes({IAC, SB, COMPORT, 5, 8, IAC, SE, IAC, SB, COMPORT, 5, 12, IAC, SE}));
        QCOMPARE(telnet.Purge(), Bytes({IAC, SB, COMPORT, 12, 3, IAC, SE}));
    }

    void refusedOptionSendsNoSettings()
    {
        TTelnetComPort telnet;
        telnet.Greeting();
        QByteArray answer;
        telnet.Receive(Bytes({IAC, DONT, COMPORT}), answer);
        QVERIFY(answer.isEmpty());
        QVERIFY(telnet.Refused());
        QVERIFY(telnet.Purge().isEmpty());
    }

    void dataComesOutWhateverTheCut()
    {
        TTelnetComPort telnet;
        telnet.Greeting();
        const QByteArray server = Bytes({'!', '0',  IAC,  IAC, IAC, SB, COMPORT, 101, 0,  0,
                                         IAC, IAC,  0x4B, 0,   IAC, SE, '1',     IAC, SB, COMPORT,
                                         106, 0x60, IAC,  SE,  IAC, DO, COMPORT, '\r'});  // the speed's answer, a line
                                                                                          // state
        for (qsizetype cut = 0; cut <= server.size(); ++cut) {
            TTelnetComPort again;
            again.Greeting();
            QByteArray answer;
            QByteArray data = again.Receive(QByteArrayView(server).first(cut), answer);
            data += again.Receive(server.sliced(cut), answer);
            QCOMPARE(data, Bytes({'!', '0', IAC, '1', '\r'}));
            QVERIFY(answer.isEmpty());
            QCOMPARE(again.SpeedAnswers(), 1);  // the server's answer to a speed of 19200
        }
        QCOMPARE(TTelnetComPort::Escape(Bytes({'a', IAC, 'b'})), Bytes({'a', IAC, IAC, 'b'}));
    }
};

QTEST_GUILESS_MAIN(TestRfc2217)
#include "test_rfc2217.moc"
