/*
 * Drives the real window against a simulated sensor line from one thread: the constructor starts
 * the simulator, publishes its port through the environment, then builds and shows the window on
 * it. Actions go in as mouse clicks or direct writes to named controls, and results come back from
 * those controls, the run state and the simulator's log. Nothing in the window advances unless the
 * event loop runs, so the waiting methods pump it while polling a condition. A timer on that same
 * loop records message boxes and presses OK, which keeps a modal box from stalling a test.
 */
#include "tests/e2e/E2eFixture.h"

#include "link/PortDriver.h"
#include "link/PortNames.h"
#include "operations/ParameterFile.h"
#include "platform/Thread.h"
#include "protocol/Device.h"
#include "protocol/RunState.h"
#include "ui/RadioGroup.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>

#include <stdexcept>

using namespace app;
using namespace protocol;
using namespace ui;

TE2e::TE2e(const std::vector<sim::SensorConfig>& sensors, const sim::LineOptions& options,
           const std::function<QByteArray(const QString& simulatorPort)>& ports,
           const std::function<void(TE2e&)>& beforeListing)
    : simulator(options)
{
    for (const sim::SensorConfig& sensor : sensors)
        simulator.AddSensor(sensor);
    // Throwing from this constructor skips ~TE2e; the members already built are still destroyed.
    if (!simulator.Start())
        throw std::runtime_error("simulator: " + simulator.LastError());
    const QString port = QString::fromStdString(simulator.SlavePath());
    // The variable must be set before ReloadPortTable, and both must come before the window
    // exists, because the window lists its ports from that table.
    qputenv("SENSOR_PORTS", ports ? ports(port) : port.toLocal8Bit());
    ds_link::ReloadPortTable();

    program = std::make_unique<TWindowProgram>();
    // State() belongs to the program, so the limits can be set no earlier than this. Setting them
    // before beforeListing lets that callback override them.
    State().replyTimeout = static_cast<std::int32_t>(kReplyTimeout.count());
    State().scanPassLimit = kScanPassLimit;
    State().scanLateRoom = kScanLateRoom;
    form().show();
    if (beforeListing)
        beforeListing(*this);

    messageWatcher_.setInterval(10);
    // A modal box runs its own event loop, in which this timer keeps firing. The "seen" property
    // stops a box still open at the next tick from being recorded twice. The click is queued so
    // that it runs after this walk over the widgets, not in the middle of it.
    QObject::connect(&messageWatcher_, &QTimer::timeout, [this] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box && box->isVisible() && !box->property("seen").toBool()) {
                box->setProperty("seen", true);
                messages << box->text();
                QMetaObject::invokeMethod(
                    box, [box] { box->button(QMessageBox::Ok)->click(); }, Qt::QueuedConnection);
            }
        }
    });
    messageWatcher_.start();
    // The window lists its ports right after its first frame: tests start from there.
    if (!WaitUntil([this] { return form().PortsListed(); }))
        throw std::runtime_error("the window listed no ports");
}

TE2e::~TE2e()
{
    // The order matters: the waits need the program's state and the watcher, which still has to
    // close boxes that a finishing operation opens. The results are ignored, so teardown goes on
    // after at most about 20 s plus 5 s.
    WaitIdle();
    // Workers given up on still finish; let their notifications run.
    WaitUntil([] { return platform::TThread::LiveThreads() == 0; }, std::chrono::milliseconds(5000));
    messageWatcher_.stop();
    program.reset();
}

void TE2e::Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

void TE2e::Click(const char* button) { Click(Find<QPushButton>(button)); }

bool TE2e::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds returns true without
    // processing events, even with a limit of 0.
    while (!done()) {
        if (clock.elapsed() > limit.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        // The short sleep gives worker and simulator threads time to run instead of spinning here.
        QTest::qSleep(1);
    }
    return true;
}

void TE2e::Idle(std::chrono::milliseconds duration)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < duration.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        QTest::qSleep(1);
    }
}

bool TE2e::WaitIdle(std::chrono::milliseconds limit)
{
    // Returns at once when nothing is running, so an operation must already have set operationBusy
    // by the time this is called.
    return WaitUntil([this] { return !State().operationBusy; }, limit);
}

bool TE2e::SearchEnded(int lastAddress)
{
    Find<QLineEdit>("Edit2")->setText(QString::number(lastAddress));
    Click("Button5");
    // The label alone is not enough: the busy flag must also have cleared, or the next click could
    // land while the operation is still finishing.
    return WaitUntil([this] { return Text("Label20") == QStringLiteral("Поиск Завершен") && !State().operationBusy; });
}

bool TE2e::Search(int lastAddress) { return SearchEnded(lastAddress) && State().registry.Count() > 0; }

bool TE2e::SearchFindingNone(int lastAddress) { return SearchEnded(lastAddress) && State().registry.Count() == 0; }

bool TE2e::SearchFinding(int lastAddress, int sensors)
{
    constexpr int kSearches = 5;
    const qsizetype shown = messages.size();
    for (int search = 0; search < kSearches; ++search) {
        // A search that never ended stops the retries, yet the count still decides the result.
        // With 2 sensors wanted and 1 found, the loop searches again, up to five times in all.
        if (!SearchEnded(lastAddress) || State().registry.Count() >= sensors)
            return State().registry.Count() >= sensors;
        messages.resize(shown);  // a search that missed them is no part of the test
    }
    return false;
}

bool TE2e::Run(QPushButton* button)
{
    // The click is delivered before Click returns. True means that the line is idle, not that the
    // operation succeeded or even started.
    Click(button);
    return WaitIdle();
}

bool TE2e::Run(const char* button) { return Run(Find<QPushButton>(button)); }

void TE2e::Silence(std::size_t sensor, bool silent)
{
    // Changing a copy of the current faults keeps the sensor's other faults as they were.
    sim::Faults faults = simulator.GetFaults(sensor);
    faults.silent = silent;
    simulator.SetFaults(sensor, faults);
}

sim::SensorConfig FixedSensor(int address, int baud)
{
    sim::SensorConfig sensor;
    sensor.address = address;
    sensor.baud = baud;
    sensor.range = 300;
    sensor.fixedRaw = 25000;
    return sensor;
}

TE2eFound::TE2eFound(const sim::SensorConfig& sensor) : TE2e({sensor})
{
    // Throwing here does run ~TE2e, since the base is complete by now.
    if (!SearchFinding(sensor.address, 1))
        throw std::runtime_error("search found no sensor");
    simulator.ClearLog();
}

QString TE2e::Text(const char* name) const
{
    // A missing control or one of another type gives an empty string, just like an empty control,
    // so a mistyped name does not show up here.
    QWidget* control = program->Form().findChild<QWidget*>(name);
    if (auto* label = qobject_cast<QLabel*>(control))
        return label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text();
    if (auto* box = qobject_cast<QComboBox*>(control))
        return box->currentText();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(control))
        return memo->toPlainText();
    return {};
}

void TE2e::SetText(const char* name, const QString& text)
{
    QWidget* control = program->Form().findChild<QWidget*>(name);
    // A missing control is silently ignored, and so is a memo, although Text() reads one. For a
    // box this changes the edit text without selecting an item.
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->setText(text);
    else if (auto* box = qobject_cast<QComboBox*>(control))
        box->setEditText(text);
    else if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(text);
}

int TE2e::ItemIndex(const char* name) const
{
    QWidget* control = program->Form().findChild<QWidget*>(name);
    if (auto* box = qobject_cast<QComboBox*>(control))
        return box->currentIndex();
    if (auto* group = qobject_cast<TRadioGroup*>(control))
        return group->ItemIndex();
    // Qt also gives -1 for a box with no current item, so the two cases look alike.
    return -1;
}

void TE2e::SetItemIndex(const char* name, int index)
{
    QWidget* control = program->Form().findChild<QWidget*>(name);
    // Setting the index in code emits currentIndexChanged if it differs, but not activated, which
    // Qt keeps for user choices.
    if (auto* box = qobject_cast<QComboBox*>(control))
        box->setCurrentIndex(index);
    else if (auto* group = qobject_cast<TRadioGroup*>(control))
        group->SetItemIndex(index);
}

QStringList TE2e::Items(const char* name) const
{
    QStringList items;
    if (auto* box = program->Form().findChild<QComboBox*>(name))
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
    return items;
}

QStringList TE2e::Lines(const char* name) const
{
    auto* memo = program->Form().findChild<QPlainTextEdit*>(name);
    // Splitting an empty string would give one empty line, so an empty memo is answered with an
    // empty list here.
    if (!memo || memo->toPlainText().isEmpty())
        return {};
    return memo->toPlainText().split('\n');
}

void TE2e::SaveParameterFile(const QString& path, std::size_t sensor, const std::map<int, int>& changed) const
{
    operations::regmap::TRegisters registers{};
    for (const std::uint8_t number : operations::regmap::kRegisterNumbers)
        registers[number] = std::uint8_t(simulator.Register(sensor, number));
    // Applied after the simulator's values so that these win. Both numbers are cut to a byte: a
    // value of 256 is stored as 0.
    for (const auto& [number, value] : changed)
        operations::regmap::SetRegisterByte(registers, std::uint8_t(number), std::uint8_t(value));
    operations::paramfile::TSensorOrigin origin;
    // Address and baud come from the simulator even when `changed` alters registers, so the file's
    // origin and its registers can be made to disagree.
    origin.address = simulator.Address(sensor);
    origin.baud = simulator.Baud(sensor);
    origin.model = QStringLiteral("LDS-300");
    origin.nearLimit = 30;
    origin.range = 300;
    origin.serialNumber = 1234567;
    origin.readAt = QDateTime::currentDateTimeUtc();
    operations::paramfile::Save(path, operations::paramfile::FromSensor(origin, registers));
}

QStringList TE2e::Requests() const
{
    QStringList requests;
    // The log accumulates until ClearLog, so earlier requests are included unless it was cleared.
    // CR becomes two visible characters, which lets a test compare against plain text.
    for (const sim::LogEntry& entry : simulator.Log())
        requests << QString::fromStdString(entry.bytes).replace('\r', "\\r");
    return requests;
}
