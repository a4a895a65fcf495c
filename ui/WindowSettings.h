#pragma once
// What the window remembers between runs (the port, the last sensor, the upper limit of the
// search, what the stream chart's bottom axis counts, the language, the folders last used
// for files, the window's place), kept with QSettings; the language choice in the window;
// and the translation that makes the window English.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

class QComboBox;
class QSettings;
class QWidget;

namespace ui {

class TPanelHost;

inline const QString kRussian = QStringLiteral("ru");  // the texts of the source
inline const QString kEnglish = QStringLiteral("en");

struct TWindowSettings {
    QString port;           // as the port box names it
    int sensorAddress = 0;  // 0: none remembered
    int sensorBaud = 0;
    int scanLastAddress = 0;     // the upper limit of the search last used; 0: none (the form's)
    bool streamSeconds = false;  // the stream chart's bottom axis in seconds, not sample numbers
    QString language = kRussian;
    QHash<QString, QString> folders;  // by the kind of file
    QByteArray geometry;              // QWidget::saveGeometry
};

struct TLoadedSettings {
    TWindowSettings settings;
    std::optional<QString> warning;  // what was wrong with the store; its values are left out
};

TLoadedSettings LoadWindowSettings(QSettings& store);
// The warning when the store could not be written.
std::optional<QString> SaveWindowSettings(QSettings& store, const TWindowSettings& settings);

// Makes the application's texts those of `language` (kRussian or kEnglish); false when
// the language is unknown. Call before the window is made.
bool InstallLanguage(const QString& language);
QString InstalledLanguage();

// The language choice "Язык / Language" in the window's free space, and the settings
// taken from and given back to the window: its place, the port box `ports` and the host's
// folders last used for files and selected sensor.
class TSettingsPanel final : public QObject {
    Q_OBJECT

public:
    TSettingsPanel(QWidget& window, QComboBox& ports, TPanelHost& host);

    QComboBox* const LanguageBox;

    // Sets the window's values as the settings left them: the language chosen, the
    // folders, the window's place and the port. True when the port is listed and chosen;
    // looking for the last sensor is the window's to decide.
    bool Restore(const TWindowSettings& settings);
    TWindowSettings Current() const;
    // A search was started up to this address.
    void SearchUsed(int lastAddress);
    // The stream chart's bottom axis was set to seconds, or to sample numbers.
    void StreamTimeChosen(bool seconds) { streamSeconds_ = seconds; }

private:
    void LanguageChosen(int index);

    QWidget& window_;
    QComboBox& ports_;
    TPanelHost& host_;
    QString language_;
    int scanLastAddress_ = 0;
    bool streamSeconds_ = false;
};

}  // namespace ui
