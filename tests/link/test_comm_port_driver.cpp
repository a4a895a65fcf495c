// TPortDriver against a pseudo-terminal: the test plays the far side on the master.

#include "link/DriverPort.h"
#include "link/PortDriver.h"
#include "link/PortIo.h"
#include "link/PortNames.h"
#include "link/PortSettings.h"
#include "tests/link/PtyPair.h"

#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <time.h>

using namespace ds_link;

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

void MapPorts(const QStringList& paths)
{
    qputenv("SENSOR_PORTS", paths.join(u':').toLocal8Bit());
    ds_link::ReloadPortTable();
}

milliseconds ProcessCpuTime()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return duration_cast<milliseconds>(seconds(t.tv_sec) + nanoseconds(t.tv_nsec));
}

// A link whose COM1 is a fresh pseudo-terminal; it records every delivery.
struct TLinkOnPty {
    TPtyPair pty;
    TPortDriver link;
    QList<QByteArray> received;
    int offOwnerThread = 0;
    int wrongSender = 0;

    TLinkOnPty()
    {
        MapPorts({pty.SlavePath()});
        link.OnReceiveData = [this](TPortDriver* sender, const char* data, int size) {
            received.append(QByteArray(data, size));
            offOwnerThread += QThread::currentThread() != link.thread();
            wrongSender += sender != &link;
        };
    }

    // Opens COM1 at this speed and cap.
    bool Open(TComPortBaudRate speed, int pollingDelay = 40)
    {
        link.SetComPortSpeed(speed);
        link.SetComPortPollingDelay(pollingDelay);
        return link.OpenLink();
    }

    QByteArray Joined() const
    {
        QByteArray all;
        for (const QByteArray& d : received)
            all += d;
        return all;
    }
};

}  // namespace

Q_DECLARE_METATYPE(TComPortBaudRate)
Q_DECLARE_METATYPE(QSerialPort::SerialPortError)
Q_DECLARE_METATYPE(ds_link::TPortErrorAction)

class TestCommPortDriver : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void defaults();
    void settingsMapping();
    void portErrorActions_data();
    void portErrorActions();

    void openAtEachSpeed_data();
    void openAtEachSpeed();
    void speedChangeWhileOpenAppliesAtOnce();
    void requestAndReply();
    void awaitedReplyInPiecesArrivesWhole();
    void networkReplyHeldUpOnTheWayArrivesWhole();
    void replyTiming_data();
    void replyTiming();
    void streamAtLineRate_data();
    void streamAtLineRate();
    void streamInBatchesAnswerAtOnce();
    void speedChangeDiscardsWhatWaited();
    void speedChangesWhileBytesArriveKeepTheLink();
    void openingTwiceDiscardsNothing();
    void closingDeliversWhatArrived();
    void takeReceivedReadsWhatNoNotificationTook_data();
    void takeReceivedReadsWhatNoNotificationTook();
    void portChangeWhileOpenIsIgnored();
    void lineChoosesThePortNamed();
    void portDeviceOpensWhatTheTableDoesNotName();
    void openFailsQuietly();
    void sendingOnClosedLinkIsHarmless();
    void portHeldByAnotherIsRefused();
    void vanishingPortClosesLink();
    void callsFromSeveralThreads();
};

void TestCommPortDriver::cleanup()
{
    qunsetenv("SENSOR_PORTS");
    ds_link::ReloadPortTable();
}

void TestCommPortDriver::defaults()
{
    TPortDriver link;
    QCOMPARE(link.ComPort(), pnCOM1);
    QCOMPARE(link.ComPortSpeed(), br57600);
    QCOMPARE(link.ComPortDataBits(), db8BITS);
    QCOMPARE(link.ComPortStopBits(), sb1BITS);
    QCOMPARE(link.ComPortParity(), ptNONE);
    QCOMPARE(link.ComPortHwHandshaking(), hhNONE);
    QCOMPARE(link.ComPortSwHandshaking(), shNONE);
    QCOMPARE(link.ComPortInBufSize(), 2048);
    QCOMPARE(link.ComPortOutBufSize(), 2048);
    QCOMPARE(link.ComPortPollingDelay(), 40);
    QCOMPARE(link.EnableDTROnOpen(), true);
    QCOMPARE(link.OutputTimeout(), 5000);
    QVERIFY(!link.Connected());
    QCOMPARE(link.DevicePath(), QString());

    link.SetComPortSpeed(br19200);
    link.SetComPortParity(ptEVEN);
    link.SetComPortPollingDelay(25);
    link.SetOutputTimeout(100);
    QCOMPARE(link.ComPortSpeed(), br19200);
    QCOMPARE(link.ComPortParity(), ptEVEN);
    QCOMPARE(link.ComPortPollingDelay(), 25);
    QCOMPARE(link.OutputTimeout(), 100);
}

// Baud rates and port names of the window to settings; anything else changes nothing.
void TestCommPortDriver::settingsMapping()
{
    TPortDriver link;
    const QList<std::pair<int, TComPortBaudRate>> speeds{
        {9600, br9600}, {19200, br19200}, {38400, br38400}, {57600, br57600}, {115200, br115200}};
    for (const auto& [baud, speed] : speeds) {
        ds_link::SetComPortSpeed(link, baud);
        QCOMPARE(link.ComPortSpeed(), speed);
    }
    for (const int other : {14400, 56000, 110, 0, -9600, 115201}) {
        ds_link::SetComPortSpeed(link, other);
        QCOMPARE(link.ComPortSpeed(), br115200);
    }

    // Every name the port box lists, COM1 to COM32.
    const QList<std::pair<QString, int>> ports{{"COM3", 3}, {"COM1", 1}, {"COM32", 32}, {"COM5", 5}, {"COM2", 2}};
    for (const auto& [name, port] : ports) {
        ds_link::ChooseComPort(link, name);
        QCOMPARE(int(link.ComPort()), port);
    }
    for (const char* other : {"COM33", "COM0", "COM05", "COM-1", "com3", "COM3 ", " COM3", "COM", ""}) {
        ds_link::ChooseComPort(link, QString::fromLatin1(other));
        QCOMPARE(link.ComPort(), pnCOM2);
    }
}

void TestCommPortDriver::portErrorActions_data()
{
    using ds_link::TPortErrorAction;
    QTest::addColumn<QSerialPort::SerialPortError>("error");
    QTest::addColumn<TPortErrorAction>("action");
    QTest::newRow("read error closes") << QSerialPort::ReadError << TPortErrorAction::CloseLink;
    QTest::newRow("resource error closes") << QSerialPort::ResourceError << TPortErrorAction::CloseLink;
    QTest::newRow("refused DTR on a pty") << QSerialPort::UnsupportedOperationError << TPortErrorAction::Ignore;
    QTest::newRow("write error: told by SendText") << QSerialPort::WriteError << TPortErrorAction::Ignore;
    QTest::newRow("held by another: told by OpenLink") << QSerialPort::PermissionError << TPortErrorAction::Ignore;
    QTest::newRow("missing device") << QSerialPort::DeviceNotFoundError << TPortErrorAction::Ignore;
    QTest::newRow("no error") << QSerialPort::NoError << TPortErrorAction::Ignore;
}

void TestCommPortDriver::portErrorActions()
{
    QFETCH(QSerialPort::SerialPortError, error);
    QFETCH(ds_link::TPortErrorAction, action);
    QCOMPARE(ds_link::ActionForPortError(error), action);
}

void TestCommPortDriver::openAtEachSpeed_data()
{
    QTest::addColumn<TComPortBaudRate>("speed");
    QTest::addColumn<int>("termiosSpeed");
    QTest::newRow("9600") << br9600 << int(B9600);
    QTest::newRow("19200") << br19200 << int(B19200);
    QTest::newRow("38400") << br38400 << int(B38400);
    QTest::newRow("57600") << br57600 << int(B57600);
    QTest::newRow("115200") << br115200 << int(B115200);
}

void TestCommPortDriver::openAtEachSpeed()
{
    QFETCH(TComPortBaudRate, speed);
    QFETCH(int, termiosSpeed);

    TLinkOnPty f;
    QVERIFY(f.pty.IsValid());
    QVERIFY(f.Open(speed));
    QVERIFY(f.link.Connected());
    QCOMPARE(f.link.DevicePath(), f.pty.SlavePath());

    const termios t = f.pty.SlaveSettings();
    QCOMPARE(int(cfgetospeed(&t)), termiosSpeed);
    QCOMPARE(int(cfgetispeed(&t)), termiosSpeed);
    QCOMPARE(t.c_cflag & CSIZE, tcflag_t(CS8));
    QCOMPARE(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
    QCOMPARE(t.c_iflag & (IXON | IXOFF), tcflag_t(0));

    f.link.CloseLink();
    QVERIFY(!f.link.Connected());
}

void TestCommPortDriver::speedChangeWhileOpenAppliesAtOnce()
{
    TLinkOnPty f;
    QVERIFY(f.link.OpenLink());
    f.link.SetComPortSpeed(br9600);
    QVERIFY(f.link.Connected());
    const termios t = f.pty.SlaveSettings();
    QCOMPARE(cfgetospeed(&t), speed_t(B9600));
}

void TestCommPortDriver::requestAndReply()
{
    TLinkOnPty f;
    QVERIFY(f.Open(br115200));

    for (const QByteArray address : {"01", "0A"}) {
        const QByteArray request = "#" + address + "R01\r";
        QVERIFY(f.link.SendText(request));
        QCOMPARE(f.pty.Read(request.size()), request);
        const QByteArray reply = "!" + address + "R0100\r";
        QVERIFY(f.pty.Write(reply));
        QTRY_COMPARE(f.received.size(), 1);
        QCOMPARE(f.received.takeFirst(), reply);
    }
    QCOMPARE(f.offOwnerThread, 0);
    QCOMPARE(f.wrongSender, 0);
}

// A request went out (written on the caller's thread): its reply goes out at its CR, but
// only whole, also when the adapter hands it over in two packets.
void TestCommPortDriver::awaitedReplyInPiecesArrivesWhole()
{
    TLinkOnPty f;
    QVERIFY(f.Open(br9600, 2000));
    for (int round = 0; round < 3; ++round) {
        QVERIFY(f.link.SendText("#01LR\r"));
        QCOMPARE(f.pty.Read(6), QByteArray("#01LR\r"));
        QVERIFY(f.pty.Write("!01LR1"));
        std::this_thread::sleep_for(milliseconds(20));
        QVERIFY(f.pty.Write("2345\r"));
        QTRY_COMPARE_WITH_TIMEOUT(f.Joined(), QByteArray("!01LR12345\r"), 5000);
        QCOMPARE(f.received.size(), 1);
        f.received.clear();
    }
    QCOMPARE(f.offOwnerThread, 0);
}

// A raw TCP server sends a reply in two segments, the second held up for longer than the
// cap a local line has: the reply still arrives whole.
void TestCommPortDriver::networkReplyHeldUpOnTheWayArrivesWhole()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    TPortDriver link;
    QList<QByteArray> received;
    link.OnReceiveData = [&](TPortDriver*, const char* data, int size) { received.append(QByteArray(data, size)); };
    link.SetPortDevice(QStringLiteral("tcp://127.0.0.1:%1").arg(server.serverPort()));
    link.SetComPortPollingDelay(40);
    QVERIFY(link.OpenLink());
    QVERIFY(server.waitForNewConnection(5000));
    QTcpSocket* far = server.nextPendingConnection();

    QVERIFY(link.SendText("#01LR\r"));
    QByteArray request;
    QTRY_COMPARE_WITH_TIMEOUT(request += far->readAll(), QByteArray("#01LR\r"), 5000);
    far->write("!01LR1");
    QVERIFY(far->waitForBytesWritten(5000));
    std::this_thread::sleep_for(120ms);  // three local caps
    far->write("2345\r");
    QVERIFY(far->waitForBytesWritten(5000));
    QTRY_COMPARE_WITH_TIMEOUT(received, QList<QByteArray>{"!01LR12345\r"}, 5000);
    link.CloseLink();
}

void TestCommPortDriver::replyTiming_data()
{
    QTest::addColumn<TComPortBaudRate>("speed");
    QTest::addColumn<int>("pollingDelay");
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::addColumn<int>("pauseMs");  // between two pieces; -1: until the first is delivered
    QTest::addColumn<QByteArrayList>("expected");

    // At 110 baud the gap is 182 ms, so pieces 20 ms apart are well within it.
    QTest::newRow("pieces within the gap, CR inside, arrive as one")
        << br110 << 2000 << QByteArrayList{"%01AB\r", "CD\r"} << 20 << QByteArrayList{"%01AB\rCD\r"};
    QTest::newRow("pieces without CR arrive as one")
        << br9600 << 2000 << QByteArrayList{"!01R0", "1AB\r"} << 20 << QByteArrayList{"!01R01AB\r"};
    QTest::newRow("replies apart by more than the gap arrive apart")
        << br115200 << 40 << QByteArrayList{"!01\r", "!02\r"} << -1 << QByteArrayList{"!01\r", "!02\r"};
    QTest::newRow("noise without CR still arrives")
        << br9600 << 40 << QByteArrayList{"x\x01y"} << 0 << QByteArrayList{"x\x01y"};
}

void TestCommPortDriver::replyTiming()
{
    QFETCH(TComPortBaudRate, speed);
    QFETCH(int, pollingDelay);
    QFETCH(QByteArrayList, pieces);
    QFETCH(int, pauseMs);
    QFETCH(QByteArrayList, expected);

    TLinkOnPty f;
    QVERIFY(f.Open(speed, pollingDelay));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0 && pauseMs < 0)
            QTRY_COMPARE_WITH_TIMEOUT(f.received.size(), i, 5000);
        else if (i > 0)
            std::this_thread::sleep_for(milliseconds(pauseMs));
        QVERIFY(f.pty.Write(pieces[i]));
    }
    QTRY_COMPARE_WITH_TIMEOUT(f.Joined(), expected.join(), 5000);
    QCOMPARE(QByteArrayList(f.received), expected);
}

void TestCommPortDriver::streamAtLineRate_data()
{
    QTest::addColumn<TComPortBaudRate>("speed");
    QTest::addColumn<int>("pollingDelay");
    QTest::addColumn<int>("chunk");  // bytes a write on the master
    QTest::addColumn<int>("durationMs");
    QTest::newRow("115200, cut by the 40 ms cap") << br115200 << 40 << 4 << 300;
    QTest::newRow("115200, cut by the 2048 limit") << br115200 << 400 << 4 << 600;
    QTest::newRow("9600, byte by byte") << br9600 << 40 << 1 << 300;
}

// Frames back to back at the line rate: no quiet gap, so only the cap and the size limit
// end a delivery, and each must end after a whole frame.
void TestCommPortDriver::streamAtLineRate()
{
    QFETCH(TComPortBaudRate, speed);
    QFETCH(int, pollingDelay);
    QFETCH(int, chunk);
    QFETCH(int, durationMs);

    TLinkOnPty f;
    QVERIFY(f.Open(speed, pollingDelay));

    const int baud = BaudRateOf(speed);
    QByteArray stream;
    for (int i = 0; stream.size() < qsizetype(baud) * durationMs / 10'000; ++i)
        stream += "!01R" + QByteArray::number(10000 + i % 90000) + '\r';

    std::atomic<qint64> longestPauseUs{0};
    std::thread writer([&] {
        const auto start = steady_clock::now();
        auto previous = start;
        for (qsizetype at = 0; at < stream.size(); at += chunk) {
            std::this_thread::sleep_until(start + microseconds(at * 10'000'000 / baud));
            f.pty.Write(stream.mid(at, chunk));
            const auto now = steady_clock::now();
            longestPauseUs = std::max<qint64>(longestPauseUs, duration_cast<microseconds>(now - previous).count());
            previous = now;
        }
    });
    const bool complete = QTest::qWaitFor([&] { return f.Joined().size() >= stream.size(); }, 10'000);
    writer.join();
    QVERIFY(complete);

    if (longestPauseUs > pollingDelay * 1000 / 2)
        QSKIP("the writer stalled for longer than half the cap; the line was not a stream");
    QCOMPARE(f.Joined(), stream);
    for (const QByteArray& d : std::as_const(f.received)) {
        QVERIFY2(d.startsWith('!') && d.endsWith('\r'), d.left(40).constData());
        QVERIFY(d.size() <= 2048);
    }
    QVERIFY(f.received.size() > 1);
}

// Frames written whole every 0.6 ms, as a sensor streaming at 115200 hands them over:
// no request awaits them, so they go out in batches of several frames, not one by one; a
// request in the middle of the stream still has its answer handed over at its CR.
void TestCommPortDriver::streamInBatchesAnswerAtOnce()
{
    TLinkOnPty f;
    QVERIFY(f.Open(br115200));

    const QByteArray answer = "!01LR12345\r";
    constexpr int kFrames = 400;  // after the answer
    std::atomic<bool> requested{false};
    std::atomic<bool> answered{false};
    std::atomic<bool> done{false};
    int frames = 0;
    QByteArray written;
    // Streams until the request has been answered and kFrames frames followed (or the test
    // gave up: the thread is stopped and joined on every way out).
    std::jthread writer([&](std::stop_token stop) {
        auto next = steady_clock::now();
        for (int after = -1; after < kFrames && !stop.stop_requested(); ++frames) {
            if (requested.exchange(false)) {
                f.pty.Write(answer);
                written += answer;
                after = 0;
                // The next frame only once the answer is handed over, so that it cannot
                // join the answer's read.
                while (!answered && !stop.stop_requested())
                    std::this_thread::sleep_for(100us);
            }
            const QByteArray frame = "!01R" + QByteArray::number(10000 + frames % 90000) + '\r';
            f.pty.Write(frame);
            written += frame;
            if (after >= 0)
                ++after;
            next += 600us;
            std::this_thread::sleep_until(next);
        }
        done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(f.received.size() >= 3, 10'000);  // the stream runs
    QVERIFY(f.link.SendText("#01LR\r"));
    QCOMPARE(f.pty.Read(6), QByteArray("#01LR\r"));
    requested = true;
    const bool answerSeen = QTest::qWaitFor([&] { return f.Joined().contains(answer); }, 10'000);
    answered = true;
    const bool ended = QTest::qWaitFor([&] { return done.load(); }, 30'000);
    writer.request_stop();
    writer.join();
    QVERIFY(answerSeen);
    QVERIFY(ended);
    QTRY_COMPARE_WITH_TIMEOUT(f.Joined().size(), written.size(), 10'000);

    QCOMPARE(f.Joined(), written);
    const auto withAnswer =
        std::find_if(f.received.cbegin(), f.received.cend(), [&](const QByteArray& d) { return d.contains(answer); });
    QVERIFY(withAnswer->endsWith(answer));
    for (const QByteArray& d : std::as_const(f.received))
        QVERIFY2(d.startsWith('!') && d.endsWith('\r'), d.left(40).constData());
    QVERIFY2(f.received.size() < frames / 3, QByteArray::number(f.received.size()).constData());
}

void TestCommPortDriver::speedChangeDiscardsWhatWaited()
{
    TLinkOnPty f;
    QVERIFY(f.Open(br115200));
    // Whether still in the system, in the port or already handed over, nothing of this
    // reaches the handler: this thread has not run its event loop since.
    QVERIFY(f.pty.Write("!01stale\r"));
    QVERIFY(f.pty.Write("noise"));
    std::this_thread::sleep_for(5ms);
    f.link.SetComPortSpeed(br9600);
    QVERIFY(f.pty.Write("!01fresh\r"));
    // What came before it, delivered or dropped, would be ahead of it.
    QTRY_VERIFY(f.Joined().endsWith("!01fresh\r"));
    QCOMPARE(f.received, QList<QByteArray>{"!01fresh\r"});
}

// Discarding the buffers while bytes arrive can leave a read with nothing to read; the
// device is still there, so the link stays open and goes on receiving.
void TestCommPortDriver::speedChangesWhileBytesArriveKeepTheLink()
{
    TLinkOnPty f;
    QVERIFY(f.Open(br115200));
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        while (writing)
            f.pty.Write("!00123\r");
    });
    for (int i = 0; i < 500 && f.link.Connected(); ++i) {
        f.link.SetComPortSpeed(i % 2 ? br57600 : br115200);
        QCoreApplication::processEvents();
    }
    writing = false;
    writer.join();
    QVERIFY(f.link.Connected());
    f.received.clear();
    QVERIFY(f.pty.Write("!01fresh\r"));
    QTRY_VERIFY(!f.received.isEmpty() && f.received.last().endsWith("!01fresh\r"));
}

void TestCommPortDriver::openingTwiceDiscardsNothing()
{
    TLinkOnPty f;
    QVERIFY(f.Open(br57600, 5000));  // keeps the bytes without CR waiting
    QVERIFY(f.link.SendText("#01R01\r"));
    // The awaited answer goes out at its CR: the link has read the bytes after it.
    QVERIFY(f.pty.Write("!00\r!01R"));
    QTRY_COMPARE(f.received, QList<QByteArray>{"!00\r"});
    QVERIFY(f.link.OpenLink());
    QVERIFY(f.pty.Write("0100\r"));
    QTRY_COMPARE(f.received, (QList<QByteArray>{"!00\r", "!01R0100\r"}));
}

void TestCommPortDriver::closingDeliversWhatArrived()
{
    TLinkOnPty f;
    QVERIFY(f.Open(br57600, 5000));
    QVERIFY(f.link.SendText("#01R01\r"));
    // The awaited answer goes out at its CR: the link has read the bytes after it.
    QVERIFY(f.pty.Write("!00\r!01R01"));
    QTRY_COMPARE(f.received, QList<QByteArray>{"!00\r"});
    f.link.CloseLink();
    QVERIFY(!f.link.Connected());
    QTRY_COMPARE(f.received, (QList<QByteArray>{"!00\r", "!01R01"}));
}

void TestCommPortDriver::takeReceivedReadsWhatNoNotificationTook_data()
{
    QTest::addColumn<bool>("network");
    QTest::newRow("local port") << false;
    QTest::newRow("raw TCP server") << true;
}

// The I/O side on this thread, whose loop never runs: no read notification takes the answer
// in, as on a link thread a loaded machine holds back. TakeReceived reads it from the
// system all the same, and only once asked to.
void TestCommPortDriver::takeReceivedReadsWhatNoNotificationTook()
{
    QFETCH(bool, network);
    TPtyPair pty;
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QList<QByteArray> received;
    TPortIo io([&](const QByteArray& data, quint64) { received.append(data); },
               [](TPort::TLineEvent, const QString&) {});
    io.Start();
    const QString device = network ? QStringLiteral("tcp://127.0.0.1:%1").arg(server.serverPort()) : pty.SlavePath();
    io.ChangeSettings([&](TCommPortSettings& s) { s.portDevice = device; }, TSettingGroup::Port);
    io.ChangeSettings([](TCommPortSettings& s) { s.speed = br115200; }, TSettingGroup::Line);
    QVERIFY(io.Open());
    QTcpSocket* far = nullptr;
    if (network) {
        QVERIFY(server.waitForNewConnection(5000));
        far = server.nextPendingConnection();
    }
    QVERIFY(io.Send("#01R01\r"));
    if (network) {
        QVERIFY(far->write("!01R0101\r") == 9 && far->waitForBytesWritten(5000));
    } else {
        QCOMPARE(pty.Read(7), QByteArray("#01R01\r"));
        QVERIFY(pty.Write("!01R0101\r"));
    }
    const auto end = steady_clock::now() + 5s;
    while (received.isEmpty() && steady_clock::now() < end) {
        std::this_thread::sleep_for(1ms);
        io.TakeReceived();
    }
    QCOMPARE(received, QList<QByteArray>{"!01R0101\r"});
    io.Shutdown();
}

void TestCommPortDriver::portChangeWhileOpenIsIgnored()
{
    TPtyPair first;
    TPtyPair second;
    MapPorts({first.SlavePath(), second.SlavePath()});
    TPortDriver link;
    QVERIFY(link.OpenLink());
    link.SetComPort(pnCOM2);
    QCOMPARE(link.ComPort(), pnCOM1);
    QCOMPARE(link.DevicePath(), first.SlavePath());

    link.CloseLink();
    link.SetComPort(pnCOM2);
    QCOMPARE(link.ComPort(), pnCOM2);
    QVERIFY(link.OpenLink());
    QCOMPARE(link.DevicePath(), second.SlavePath());
}

// The line's choice of port is the one used: past COM4 too, and another port chosen
// while open closes the line, so that the next opening takes it.
void TestCommPortDriver::lineChoosesThePortNamed()
{
    std::vector<std::unique_ptr<TPtyPair>> ptys;
    QStringList paths;
    for (int i = 0; i < 6; ++i) {
        ptys.push_back(std::make_unique<TPtyPair>());
        paths << ptys.back()->SlavePath();
    }
    MapPorts(paths);
    TPortDriver driver;
    ds_link::TDriverPort line(driver);
    QVERIFY(line.Open());
    QCOMPARE(driver.DevicePath(), paths[0]);
    line.ChoosePort("COM6");
    QVERIFY(!driver.Connected());
    QVERIFY(line.Open());
    QCOMPARE(driver.DevicePath(), paths[5]);
    line.ChoosePort("COM6");  // the open one: stays open
    QVERIFY(driver.Connected());
    line.ChoosePort("COM9");  // names no device: the line is closed and does not open
    QVERIFY(!line.Open());
    line.ChoosePort("nonsense");  // no port name: nothing changes
    line.ChoosePort("COM2");
    QVERIFY(line.Open());
    QCOMPARE(driver.DevicePath(), paths[1]);
}

void TestCommPortDriver::portDeviceOpensWhatTheTableDoesNotName()
{
    TPtyPair listed;
    TPtyPair named;
    MapPorts({listed.SlavePath()});
    TPortDriver link;
    link.SetPortDevice(named.SlavePath());
    QVERIFY(link.OpenLink());
    QCOMPARE(link.DevicePath(), named.SlavePath());
    link.SetPortDevice(QString());  // while open: ignored
    QCOMPARE(link.PortDevice(), named.SlavePath());

    link.CloseLink();
    link.SetPortDevice(QString());
    QVERIFY(link.OpenLink());
    QCOMPARE(link.DevicePath(), listed.SlavePath());
}

void TestCommPortDriver::openFailsQuietly()
{
    TPtyPair pty;
    MapPorts({pty.SlavePath(), "/dev/no-such-port"});
    TPortDriver link;
    link.SetComPort(pnCOM2);  // a missing device
    QVERIFY(!link.OpenLink());
    link.SetComPort(pnCOM3);  // beyond the table
    QVERIFY(!link.OpenLink());
    QVERIFY(!link.Connected());
    QVERIFY(!link.SendText("#01R01\r"));
}

void TestCommPortDriver::sendingOnClosedLinkIsHarmless()
{
    TLinkOnPty f;
    QVERIFY(!f.link.SendText("#01R01\r"));
    f.link.CloseLink();
    QVERIFY(f.link.OpenLink());
    QVERIFY(f.link.SendText(QByteArray()));
    f.link.CloseLink();
    f.link.CloseLink();
    QVERIFY(!f.link.SendText("#01R01\r"));
    QCOMPARE(f.pty.Read(1, 50ms), QByteArray());
}

void TestCommPortDriver::portHeldByAnotherIsRefused()
{
    TLinkOnPty f;
    auto holder = std::make_unique<QSerialPort>();
    holder->setPortName(f.pty.SlavePath());
    QVERIFY(holder->open(QIODevice::ReadWrite));
    QVERIFY(!ds_link::ProbePort(f.pty.SlavePath()));
    QVERIFY(!f.link.OpenLink());
    QVERIFY(!f.link.Connected());

    holder.reset();
    QVERIFY(f.link.OpenLink());
    // Now the link holds it: against a probe, and against another link of this program
    // (Qt Serial Port's lock file, which also binds root).
    QVERIFY(!ds_link::ProbePort(f.pty.SlavePath()));
    TPortDriver second;
    QVERIFY(!second.OpenLink());
    QCOMPARE(second.OpenFailure(), ds_link::TOpenFailure::InUse);
    f.link.CloseLink();
    QVERIFY(second.OpenLink());
    second.CloseLink();
}

void TestCommPortDriver::vanishingPortClosesLink()
{
    auto f = std::make_unique<TLinkOnPty>();
    QVERIFY(f->Open(br115200));
    QVERIFY(f->link.SendText("#01ID\r"));
    QCOMPARE(f->pty.Read(6), QByteArray("#01ID\r"));
    QVERIFY(f->pty.Write("%01LD"));  // the reply breaks off
    f->pty.CloseMaster();
    f->pty.CloseSlave();

    QTRY_VERIFY_WITH_TIMEOUT(!f->link.Connected(), 5000);
    const milliseconds cpuBefore = ProcessCpuTime();
    QTest::qWait(500);
    const milliseconds cpuUsed = ProcessCpuTime() - cpuBefore;
    QVERIFY2(cpuUsed < 250ms, qPrintable(QString("%1 ms of CPU in 500 ms").arg(cpuUsed.count())));
    QVERIFY(!f->link.SendText("#01ID\r"));

    // The port comes back (here: a new pseudo-terminal as COM1) and opens again. (The old
    // path is not tried: another process may have been given its number by now.)
    TPtyPair back;
    MapPorts({back.SlavePath()});
    f->received.clear();
    QVERIFY(f->link.OpenLink());
    QVERIFY(f->link.SendText("#01ID\r"));
    QCOMPARE(back.Read(6), QByteArray("#01ID\r"));
    QVERIFY(back.Write("%01LD\r"));
    QTRY_COMPARE(f->received, QList<QByteArray>{"%01LD\r"});
    f.reset();
}

// The window's thread and a worker use the link at once; one of them from inside the
// receive event.
void TestCommPortDriver::callsFromSeveralThreads()
{
    TLinkOnPty f;
    QVERIFY(f.Open(br115200));
    int echoed = 0;
    f.link.OnReceiveData = [&](TPortDriver* sender, const char*, int) {
        sender->SendText("E");
        ++echoed;
    };

    constexpr int kRounds = 300;
    std::atomic<int> sent{0};
    std::thread worker([&] {
        for (int i = 0; i < kRounds; ++i) {
            sent += f.link.SendText("W") ? 1 : 0;
            f.link.Connected();
            f.link.ComPortSpeed();
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        f.link.Connected();
        f.link.SetComPortPollingDelay(40);
        if (i % 50 == 0) {
            f.pty.Write("!01\r");
            QCoreApplication::processEvents();
        }
    }
    worker.join();
    QTRY_VERIFY(echoed > 0);
    QCOMPARE(sent.load(), kRounds);
    const QByteArray out = f.pty.Read(kRounds + echoed, 2s);
    QCOMPARE(out.count('W'), kRounds);
}

QTEST_GUILESS_MAIN(TestCommPortDriver)
#include "test_comm_port_driver.moc"
