#pragma once
// What the window remembers between runs (the port, the last sensor, the language, the
// folders last used for files, the window's place), kept with QSettings; the language
// choice in the window; and the translation that makes the window English.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

class QComboBox;
class QSettings;

namespace ui {

class TMainWindow;

inline const QString kRussian = QStringLiteral("ru");  // the texts of the source
inline const QString kEnglish = QStringLiteral("en");

struct TWindowSettings {
    QString port;           // as the port box names it
    int sensorAddress = 0;  // 0: none remembered
    int sensorBaud = 0;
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

// The language choice "Язык / Language" in the window's free space, the folders last used
// for files, and the settings taken from and given back to the window.
class TSettingsPanel final : public QObject {
    Q_OBJECT

public:
    explicit TSettingsPanel(TMainWindow& form);

    QComboBox* const LanguageBox;

    // The window as the settings left it: the port chosen, its place, and the last sensor
    // looked for (a search of its one address at its one rate) once operations are bound.
    void Restore(const TWindowSettings& settings);
    TWindowSettings Current() const;

    // The folder to open a file dialog of `kind` in, and the file the user chose there.
    QString Folder(const QString& kind) const;
    void Remember(const QString& kind, const QString& file);

private:
    void LanguageChosen(int index);

    TMainWindow& form_;
    QString language_;
    QHash<QString, QString> folders_;
};

}  // namespace ui
