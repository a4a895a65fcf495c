/*
 * Carries the window's remembered values between a QSettings store and the window.
 * LoadWindowSettings checks what it reads and reports what it refused, and TSettingsPanel::Restore
 * puts the result into the window; on the way back Current gathers the values and
 * SaveWindowSettings writes them. The panel holds its own copy of the language, the search limit
 * and the stream axis, while the port, folders, sensor and geometry are taken from the window and
 * the host at the time of the call. InstallLanguage has to run before the panel is made, since the
 * constructor starts from InstalledLanguage.
 */
#include "ui/WindowSettings.h"

#include "link/BaudRates.h"
#include "operations/Operations.h"
#include "ui/PanelHost.h"
#include "ui/RecentFolders.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QSettings>
#include <QTranslator>
#include <QWidget>

#include <algorithm>

// The translations are resources of a static library: only a reference keeps them. Qt's
// resource initialiser is declared at global scope.
static void InitTranslations() { Q_INIT_RESOURCE(ds_translations_translations); }

namespace ui {

using operations::TSensorInfo;

namespace {

// LoadWindowSettings takes a store with a key outside this set and the folders group for
// unreadable, so a new key must also join the list there, or the next start falls back to the
// defaults.
const QString kPortKey = QStringLiteral("port");
const QString kAddressKey = QStringLiteral("sensor/address");
const QString kBaudKey = QStringLiteral("sensor/baud");
const QString kScanLastAddressKey = QStringLiteral("search/lastAddress");
const QString kStreamTimeKey = QStringLiteral("stream/time");
const QString kLanguageKey = QStringLiteral("language");
const QString kGeometryKey = QStringLiteral("window/geometry");
const QString kFoldersGroup = QStringLiteral("folders");

// Top right of the window, beside the sensor selector, where no control is.
constexpr int kLabelLeft = 700;
constexpr int kBoxLeft = 800;
constexpr int kTop = 17;

// Goes through text so that a number kept as text and one kept as an integer read alike. An absent
// key gives an invalid QVariant with empty text, so it ends as nullopt, as do "12x" and a number
// too large for int, and is not mistaken for 0.
std::optional<int> WholeNumber(const QVariant& value)
{
    bool ok = false;
    const int number = value.toString().toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

}  // namespace

TLoadedSettings LoadWindowSettings(QSettings& store)
{
    TLoadedSettings loaded;
    QStringList wrong;
    // A file Qt cannot read at all may still come back as a few keys of garbage.
    const QStringList keys = store.allKeys();
    const bool foreign = std::any_of(keys.begin(), keys.end(), [](const QString& key) {
        return !QStringList{kPortKey,       kAddressKey,  kBaudKey,    kScanLastAddressKey,
                            kStreamTimeKey, kLanguageKey, kGeometryKey}
                    .contains(key) &&
               !key.startsWith(kFoldersGroup + u'/');
    });
    // Nothing has been filled in yet, so the caller gets plain defaults with the warning. One
    // foreign key is enough for this.
    if (store.status() != QSettings::NoError || foreign) {
        loaded.warning =
            QStringLiteral("the settings file %1 cannot be read; the defaults are used").arg(store.fileName());
        return loaded;
    }
    TWindowSettings& settings = loaded.settings;
    settings.port = store.value(kPortKey).toString();
    // Address and baud count only as a pair: with address 7 stored and no baud, WholeNumber gives
    // nullopt for the baud, both fields stay 0 and the warning names the last sensor. With neither
    // key stored there is nothing to warn about.
    if (store.contains(kAddressKey) || store.contains(kBaudKey)) {
        const auto address = WholeNumber(store.value(kAddressKey));
        const auto baud = WholeNumber(store.value(kBaudKey));
        if (address && *address >= 1 && *address <= 255 && baud && ds_link::UartSpeedOfRate(*baud)) {
            settings.sensorAddress = *address;
            settings.sensorBaud = *baud;
        } else {
            wrong << QStringLiteral("the last sensor");
        }
    }
    if (store.contains(kScanLastAddressKey)) {
        const auto last = WholeNumber(store.value(kScanLastAddressKey));
        if (last && *last >= 1 && *last <= 255)
            settings.scanLastAddress = *last;
        else
            wrong << kScanLastAddressKey;
    }
    // The default stands in for an absent key, so a first run raises no warning. A stored word
    // other than these two does, and streamSeconds then stays false.
    const QString time = store.value(kStreamTimeKey, QStringLiteral("samples")).toString();
    if (time == u"samples" || time == u"seconds")
        settings.streamSeconds = time == u"seconds";
    else
        wrong << kStreamTimeKey;
    const QString language = store.value(kLanguageKey, kRussian).toString();
    if (language == kRussian || language == kEnglish)
        settings.language = language;
    else
        wrong << kLanguageKey;
    settings.geometry = store.value(kGeometryKey).toByteArray();
    store.beginGroup(kFoldersGroup);
    // childKeys lists only the keys directly in the group, so a kind must contain no slash to come
    // back from here.
    for (const QString& kind : store.childKeys())
        settings.folders.insert(kind, store.value(kind).toString());
    store.endGroup();
    // Values that passed their checks stay in the settings. The two-argument arg fills both places
    // in one pass, so a percent sign in the file name is not taken for a place marker.
    if (!wrong.isEmpty())
        loaded.warning = QStringLiteral("the settings file %1 holds no valid %2; left out")
                             .arg(store.fileName(), wrong.join(QStringLiteral(", ")));
    return loaded;
}

std::optional<QString> SaveWindowSettings(QSettings& store, const TWindowSettings& settings)
{
    store.setValue(kPortKey, settings.port);
    // Without a sensor the keys are left alone, not removed, so the sensor remembered from an
    // earlier run survives a run that selected none. The search limit below, and folders absent
    // from the hash, keep their stored values in the same way.
    if (settings.sensorAddress > 0) {
        store.setValue(kAddressKey, settings.sensorAddress);
        store.setValue(kBaudKey, settings.sensorBaud);
    }
    if (settings.scanLastAddress > 0)
        store.setValue(kScanLastAddressKey, settings.scanLastAddress);
    store.setValue(kStreamTimeKey, settings.streamSeconds ? QStringLiteral("seconds") : QStringLiteral("samples"));
    store.setValue(kLanguageKey, settings.language);
    store.setValue(kGeometryKey, settings.geometry);
    store.beginGroup(kFoldersGroup);
    for (auto folder = settings.folders.cbegin(); folder != settings.folders.cend(); ++folder)
        store.setValue(folder.key(), folder.value());
    store.endGroup();
    // setValue may only cache the value; sync forces the write now, so that the status read next
    // covers it.
    store.sync();
    if (store.status() != QSettings::NoError)
        return QStringLiteral("the settings file %1 cannot be written; this run's settings are lost")
            .arg(store.fileName());
    return std::nullopt;
}

namespace {
QString installedLanguage = kRussian;
}

bool InstallLanguage(const QString& language)
{
    // The application keeps only pointers to installed translators, so both objects must outlive
    // this call.
    static QTranslator translator;
    // Qt's own texts (its dialogs, the edit menus) in the window's language: Debian's
    // qt6-translations-l10n. English is Qt's own; a Russian without the file stays English there.
    static QTranslator qtTexts;
    InitTranslations();
    // An unknown language leaves before anything is removed, so the language installed earlier
    // stays in force.
    if (language != kRussian && language != kEnglish)
        return false;
    QCoreApplication::removeTranslator(&translator);
    QCoreApplication::removeTranslator(&qtTexts);
    if (language == kRussian && qtTexts.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                                             QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);
    // With no English translator installed the window shows the source texts, which are Russian.
    // Setting this before the English load keeps InstalledLanguage right when that load fails and
    // the function returns false.
    installedLanguage = kRussian;
    if (language == kEnglish) {
        if (!translator.load(QStringLiteral(":/i18n/distance-sensor_en.qm")))
            return false;
        QCoreApplication::installTranslator(&translator);
    }
    installedLanguage = language;
    return true;
}

QString InstalledLanguage() { return installedLanguage; }

TSettingsPanel::TSettingsPanel(QWidget& window, QComboBox& ports, TPanelHost& host)
    : QObject(&window), LanguageBox(new QComboBox(&window)), window_(window), ports_(ports), host_(host),
      language_(InstalledLanguage())
{
    auto* label = new QLabel(QStringLiteral("Язык / Language"), &window);
    label->setObjectName(QStringLiteral("LanguageLabel"));
    label->setGeometry(kLabelLeft, kTop + 3, 96, 16);
    LanguageBox->setObjectName(QStringLiteral("LanguageBox"));
    // The item data carries the language code, so comparing and storing do not depend on the names
    // shown.
    LanguageBox->addItem(QStringLiteral("Русский"), kRussian);
    LanguageBox->addItem(QStringLiteral("English"), kEnglish);
    LanguageBox->setGeometry(kBoxLeft, kTop, 72, 21);
    LanguageBox->setToolTip(tr("Язык окна меняется при следующем запуске"));
    LanguageBox->setCurrentIndex(LanguageBox->findData(language_));
    // The activated signal comes from the user's choice only, so the setCurrentIndex calls here
    // and in Restore open no notice.
    connect(LanguageBox, &QComboBox::activated, this, &TSettingsPanel::LanguageChosen);
}

void TSettingsPanel::LanguageChosen(int index)
{
    const QString chosen = LanguageBox->itemData(index).toString();
    if (chosen == language_)
        return;
    // Only the remembered choice changes: Current hands it on for saving, and the translators of
    // this run are not touched.
    language_ = chosen;
    auto* box = new QMessageBox(QMessageBox::Information, window_.windowTitle(),
                                QStringLiteral("Язык окна сменится при следующем запуске.\n"
                                               "The window's language changes at the next start."),
                                QMessageBox::Ok, &window_);
    box->setObjectName(QStringLiteral("LanguageNotice"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // open returns at once, so the box has to live on the heap and delete itself when closed.
    box->open();
}

bool TSettingsPanel::Restore(const TWindowSettings& settings)
{
    language_ = settings.language;
    scanLastAddress_ = settings.scanLastAddress;
    streamSeconds_ = settings.streamSeconds;
    LanguageBox->setCurrentIndex(LanguageBox->findData(language_));
    host_.Folders().SetAll(settings.folders);
    if (!settings.geometry.isEmpty())
        window_.restoreGeometry(settings.geometry);
    // The other values are already applied by now, so false says only that the port is not listed;
    // the port box then keeps its current entry.
    const int port = ports_.findText(settings.port);
    if (port < 0)
        return false;
    ports_.setCurrentIndex(port);
    return true;
}

TWindowSettings TSettingsPanel::Current() const
{
    TWindowSettings settings;
    settings.port = ports_.currentText();
    // toInt gives 0 for text that is not a number. When no listed sensor has the address, or there
    // are no operations yet, both sensor fields stay 0 and SaveWindowSettings leaves the stored
    // sensor as it is.
    const int address = host_.SelectedSensor().toInt();
    const operations::TOperations* operations = host_.Operations();
    for (const TSensorInfo& sensor : operations ? operations->Sensors() : std::vector<TSensorInfo>{})
        if (sensor.address == address) {
            settings.sensorAddress = sensor.address;
            settings.sensorBaud = sensor.baud;
        }
    settings.scanLastAddress = scanLastAddress_;
    settings.streamSeconds = streamSeconds_;
    settings.language = language_;
    settings.folders = host_.Folders().All();
    settings.geometry = window_.saveGeometry();
    return settings;
}

// A limit outside 1 to 255 is ignored and the earlier one kept. This matches the range
// LoadWindowSettings accepts: a stored 256 would only come back as a warning.
void TSettingsPanel::SearchUsed(int lastAddress)
{
    if (lastAddress >= 1 && lastAddress <= 255)
        scanLastAddress_ = lastAddress;
}

}  // namespace ui
