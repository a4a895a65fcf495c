#include "tests/e2e/E2eFixture.h"

#include "app/SharedState.h"
#include "link/PortNames.h"
#include "platform/TThread.h"
#include "protocol/DeviceUnit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>

#include <stdexcept>

TE2e::TE2e(const std::vector<sim::SensorConfig>& sensors, const sim::LineOptions& options) : simulator(options)
{
    for (const sim::SensorConfig& sensor : sensors)
        simulator.AddSensor(sensor);
    if (!simulator.Start())
        throw std::runtime_error("simulator: " + simulator.LastError());
    qputenv("SENSOR_PORTS", QByteArray::fromStdString(simulator.SlavePath()));
    serial::ResetPortTableForTests();

    SearchMode = false;
    OperationBusy = false;
    form = std::make_unique<TForm1>();
    ReplyTimeout = static_cast<std::int32_t>(kReplyTimeout.count());
    ScanPassLimit = kScanPassLimit;
    form->show();

    messageWatcher_.setInterval(10);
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
}

TE2e::~TE2e()
{
    WaitIdle();
    // Workers given up on still finish; let their notifications run.
    WaitUntil([] { return platform::TThread::LiveThreads() == 0; }, std::chrono::milliseconds(5000));
    messageWatcher_.stop();
    form.reset();
    ClearDevices();
    ReplyTimeout = kReplyTimeout.count();
    ScanPassLimit = kScanPassLimit;
}

void TE2e::Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

bool TE2e::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limit.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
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
    return WaitUntil([] { return !OperationBusy; }, limit);
}

bool TE2e::Search(int lastAddress)
{
    ui().Edit2->setText(QString::number(lastAddress));
    Click(ui().Button5);
    return WaitUntil([this] { return Label("Label20") == QStringLiteral("Поиск Завершен") && !OperationBusy; });
}

bool TE2e::Run(QPushButton* button)
{
    Click(button);
    return WaitIdle();
}

void TE2e::Silence(std::size_t sensor, bool silent)
{
    sim::Faults faults = simulator.GetFaults(sensor);
    faults.silent = silent;
    simulator.SetFaults(sensor, faults);
}

TE2eFound::TE2eFound(const sim::SensorConfig& sensor) : TE2e({sensor})
{
    if (!Search(sensor.address))
        throw std::runtime_error("search failed");
    simulator.ClearLog();
}

QString TE2e::Label(const char* name) const { return form->Text(name); }

QStringList TE2e::MemoLines(const char* name) const
{
    auto* memo = form->findChild<QPlainTextEdit*>(name);
    if (!memo || memo->toPlainText().isEmpty())
        return {};
    return memo->toPlainText().split('\n');
}

QStringList TE2e::Requests() const
{
    QStringList requests;
    for (const sim::LogEntry& entry : simulator.Log())
        requests << QString::fromStdString(entry.bytes).replace('\r', "\\r");
    return requests;
}
