// What the window remembers between runs: kept and given back whole, and a store that is
// corrupt or holds wrong values gives the defaults with one warning, never a failure.

#include "tests/support/WindowControls.h"
#include "ui/Chart.h"
#include "ui/MainWindow.h"
#include "ui/RecentFolders.h"
#include "ui/WindowSettings.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace ui;

// Checks saving and loading of settings through INI files in a temporary folder, then what a main
// window does with settings handed to it directly. The load cases go through a file: content is
// written first, a QSettings is opened on it, and the loaded result is compared. The window cases
// touch no store; each builds its own form, restores settings into it and reads back the controls
// and the current settings. The temporary folder is the only member the cases share.
class TestWindowSettings : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // One file a case: QSettings caches what it read of a file within the process.
    QString StorePath() const
    {
        // Function name plus row tag, such as "badStores-4 KB of noise.conf"; a case without rows
        // gets "roundTrip-.conf". Row tags therefore have to stay unique and usable in a file
        // name.
        return dir.filePath(QStringLiteral("%1-%2.conf").arg(QTest::currentTestFunction(), QTest::currentDataTag()));
    }

    void WriteStore(const QByteArray& content) const
    {
        // The file is closed, and so flushed, when this function returns, before the caller opens
        // a QSettings on the same path.
        QFile file(StorePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

private slots:
    // Runs once before the first case, so the variable is set before any window is built.
    void initTestCase() { qputenv("SENSOR_PORTS", "/nonexistent/port"); }

    void roundTrip()
    {
        TWindowSettings saved;
        saved.port = QStringLiteral("COM2");
        saved.sensorAddress = 0x2A;
        saved.sensorBaud = 19200;
        saved.scanLastAddress = 30;
        saved.streamSeconds = true;
        saved.language = kEnglish;
        // Spaces and Cyrillic check that the path survives the escaping of the INI format.
        saved.folders.insert(QStringLiteral("parameters"), QStringLiteral("/srv/папка с файлами"));
        saved.geometry = QByteArray("\x01\x02\xff", 3);
        {
            // The inner block ends the writer's life: the QSettings destructor writes out pending
            // changes before the second object opens the path.
            QSettings store(StorePath(), QSettings::IniFormat);
            SaveWindowSettings(store, saved);
        }
        QSettings store(StorePath(), QSettings::IniFormat);
        const TLoadedSettings loaded = LoadWindowSettings(store);
        QVERIFY2(!loaded.warning, qPrintable(loaded.warning.value_or(QString())));
        QCOMPARE(loaded.settings.port, saved.port);
        QCOMPARE(loaded.settings.sensorAddress, saved.sensorAddress);
        QCOMPARE(loaded.settings.sensorBaud, saved.sensorBaud);
        QCOMPARE(loaded.settings.scanLastAddress, saved.scanLastAddress);
        QCOMPARE(loaded.settings.streamSeconds, saved.streamSeconds);
        QCOMPARE(loaded.settings.language, saved.language);
        QCOMPARE(loaded.settings.folders, saved.folders);
        QCOMPARE(loaded.settings.geometry, saved.geometry);
    }

    void badStores_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("address");
        // The length is given because the third byte is zero; without it the content would end
        // after two bytes.
        QTest::newRow("not an ini file") << QByteArray("\xff\xfe\x00[[[=\n=\x01\x02garbage\n[", 21) << kRussian << 0;
        QTest::newRow("a language we do not have") << QByteArray("language=fr\n") << kRussian << 0;
        QTest::newRow("an address out of range") << QByteArray("[sensor]\naddress=300\nbaud=9600\n") << kRussian << 0;
        // Address 5 is expected back as 0, so an unknown rate drops the address too. The language
        // line stands under [sensor], which makes it sensor/language, not the top-level key; hence
        // Russian is expected.
        QTest::newRow("a rate not in the table")
            << QByteArray("[sensor]\naddress=5\nbaud=1200\nlanguage=en\n") << kRussian << 0;
        // For this row and the next, badStores compares nothing specific to the bad key; what they
        // prove is that the warning appears.
        QTest::newRow("an upper limit out of range") << QByteArray("[search]\nlastAddress=0\n") << kRussian << 0;
        QTest::newRow("a time axis we do not have") << QByteArray("[stream]\ntime=minutes\n") << kRussian << 0;
        // Here the language stands before any section, so it is the top-level key and English is
        // kept although the address is not a number.
        QTest::newRow("the rest still taken")
            << QByteArray("language=en\n[sensor]\naddress=x\nbaud=9600\n") << kEnglish << 0;
        // What Qt may make of a file it cannot read: a few keys of garbage, no error.
        QTest::newRow("keys of no one") << QByteArray("\x9c\x11=\x02\n[\xe2]\nlanguage=en\n") << kRussian << 0;
        QByteArray noise(4096, '\0');
        // A fixed seed gives the same bytes on every run, so a failure can be repeated.
        QRandomGenerator random(20);
        for (char& byte : noise)
            byte = char(random.bounded(256));
        QTest::newRow("4 KB of noise") << noise << kRussian << 0;
    }

    void badStores()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, language);
        QFETCH(int, address);
        WriteStore(content);
        QSettings store(StorePath(), QSettings::IniFormat);
        const TLoadedSettings loaded = LoadWindowSettings(store);
        // Must come before the next check, which dereferences the optional.
        QVERIFY(loaded.warning);
        QVERIFY2(loaded.warning->contains(StorePath()), qPrintable(*loaded.warning));
        QCOMPARE(loaded.settings.language, language);
        QCOMPARE(loaded.settings.sensorAddress, address);
    }

    // The window takes the port and the folders from the settings and gives them back; a
    // port no longer listed leaves the box as it is.
    void windowRestoresAndReports()
    {
        TMainWindow form;
        QComboBox* ports = FindControl<QComboBox>(form, "ComboBox2");
        // Replaces whatever ports the form listed, so the result does not depend on the machine.
        // Adding to an empty box selects the first item, COM1.
        ports->clear();
        ports->addItems({QStringLiteral("COM1"), QStringLiteral("COM2")});
        TWindowSettings settings;
        settings.port = QStringLiteral("COM9");
        QVERIFY(!form.Settings().Restore(settings));
        QCOMPARE(ports->currentText(), QString("COM1"));
        settings.port = QStringLiteral("COM2");
        settings.folders.insert(QStringLiteral("parameters"), QStringLiteral("/srv/files"));
        QVERIFY(form.Settings().Restore(settings));
        QCOMPARE(ports->currentText(), QString("COM2"));
        QCOMPARE(form.Folders().Folder(QStringLiteral("parameters")), QString("/srv/files"));
        // Remember is given a file path and keeps its folder: /tmp/logs/today.txt is reported
        // below as /tmp/logs.
        form.Folders().Remember(QStringLiteral("log"), QStringLiteral("/tmp/logs/today.txt"));
        const TWindowSettings current = form.Settings().Current();
        QCOMPARE(current.port, QString("COM2"));
        QCOMPARE(current.language, kRussian);
        QCOMPARE(current.folders.value(QStringLiteral("log")), QString("/tmp/logs"));
        QCOMPARE(current.sensorAddress, 0);    // none found, none remembered
        QCOMPARE(current.scanLastAddress, 0);  // no search: the form's limit stays
    }

    // The upper limit of the search: the form's "2" at the first start, then the one last
    // used.
    void upperLimitIsTheOneLastUsed()
    {
        TMainWindow form;
        QLineEdit* upper = FindControl<QLineEdit>(form, "Edit2");
        QCOMPARE(upper->text(), QString("2"));
        // Default settings carry no limit, so the text already in the form must survive.
        form.RestoreSettings(TWindowSettings{});
        QCOMPARE(upper->text(), QString("2"));
        TWindowSettings settings;
        settings.scanLastAddress = 30;
        form.RestoreSettings(settings);
        QCOMPARE(upper->text(), QString("30"));
        QCOMPARE(form.Settings().Current().scanLastAddress, 30);
        // A search up to 12 replaces the restored 30 in what is reported for saving.
        form.Settings().SearchUsed(12);
        QCOMPARE(form.Settings().Current().scanLastAddress, 12);
    }

    // The stream chart's bottom axis: sample numbers at the first start, then as chosen
    // last in the chart's menu.
    void streamChartTimeIsTheOneChosenLast()
    {
        TMainWindow form;
        const TChart* chart = FindControl<TChart>(form, "Chart1");
        form.RestoreSettings(TWindowSettings{});
        QCOMPARE(chart->Time(), TChartTime::SampleNumber);
        QCOMPARE(chart->BottomAxis().Title(), QString("Номер отсчета"));
        QVERIFY(!form.Settings().Current().streamSeconds);

        // Switching to seconds first makes the later menu choice of sample numbers a real change.
        TWindowSettings settings;
        settings.streamSeconds = true;
        form.RestoreSettings(settings);
        QCOMPARE(chart->Time(), TChartTime::Seconds);
        QVERIFY(form.Settings().Current().streamSeconds);

        // Chosen in the menu: "Ось времени", "Номер отсчета".
        QTimer::singleShot(0, [] {
            // Runs from the event loop while the menu is open, since the timer is queued before
            // the signal is emitted. A failed check here leaves only this lambda.
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            for (QAction* item : menu->actions())
                if (item->menu() && item->text() == QString("Ось времени"))
                    for (QAction* choice : item->menu()->actions())
                        if (choice->text() == QString("Номер отсчета"))
                            choice->trigger();
            // Triggering an action from code does not close the popup; closing it lets the emit
            // below return.
            menu->close();
        });
        // Stands in for a right click. The checks that follow rely on the menu being finished when
        // the emit returns. The control is looked up again because the chart pointer above is
        // const.
        emit FindControl<TChart>(form, "Chart1")->ContextMenuRequested(form.mapToGlobal(QPoint(100, 200)));
        QCOMPARE(chart->Time(), TChartTime::SampleNumber);
        QVERIFY(!form.Settings().Current().streamSeconds);
    }
};

// The generated main creates the QApplication that the windows need. The moc output is included
// below because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestWindowSettings)
#include "test_window_settings.moc"
