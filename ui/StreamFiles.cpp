/*
 * Asks the user for the stream page's files and writes the chart's picture. Both dialogs start in
 * the folder remembered for their kind, or in the documents folder when there is none, and
 * remember the folder of the file chosen. They only return a path; opening or writing a recording
 * is left to the caller.
 */
#include "ui/StreamFiles.h"

#include "ui/Chart.h"
#include "ui/RecentFolders.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QStandardPaths>

namespace ui {

namespace {

// The texts of the stream page's panel, whose dialogs these are.
QString PanelText(const char* text) { return QCoreApplication::translate("ui::TStreamPanel", text); }

}  // namespace

QString AskForStreamFile(QWidget* parent, TRecentFolders& folders, TStreamFile kind)
{
    const bool recording = kind == TStreamFile::Recording;
    // Recordings share this key with AskForRecordingToOpen, so a recording is looked for where the
    // last one was saved.
    const QString folderKind = recording ? QStringLiteral("recordings") : QStringLiteral("images");
    QString folder = folders.Folder(folderKind);
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Year first and without colons, so the names sort by time and are valid on Windows too.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString suggested =
        QDir(folder).filePath((recording ? PanelText(QT_TRANSLATE_NOOP("ui::TStreamPanel", "поток-"))
                                         : PanelText(QT_TRANSLATE_NOOP("ui::TStreamPanel", "график-"))) +
                              stamp + (recording ? QStringLiteral(".csv") : QStringLiteral(".png")));
    const QString path = QFileDialog::getSaveFileName(
        parent,
        recording ? PanelText(QT_TRANSLATE_NOOP("ui::TStreamPanel", "Запись в файл"))
                  : PanelText(QT_TRANSLATE_NOOP("ui::TStreamPanel", "Сохранить изображение")),
        suggested,
        recording ? PanelText(QT_TRANSLATE_NOOP("ui::TStreamPanel", "Файлы CSV (*.csv)"))
                  : PanelText(QT_TRANSLATE_NOOP("ui::TStreamPanel", "Изображения PNG (*.png)")));
    // A cancelled dialog returns an empty path, and remembering that would replace the folder
    // kept.
    if (!path.isEmpty())
        folders.Remember(folderKind, path);
    return path;
}

QString AskForRecordingToOpen(QWidget* parent, TRecentFolders& folders)
{
    const QString kind = QStringLiteral("recordings");
    QString folder = folders.Folder(kind);
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString path = QFileDialog::getOpenFileName(
        parent, PanelText(QT_TRANSLATE_NOOP("ui::TStreamPanel", "Открыть запись")), folder,
        PanelText(QT_TRANSLATE_NOOP("ui::TStreamPanel", "Файлы CSV (*.csv)")) + QStringLiteral(";;") +
            PanelText(QT_TRANSLATE_NOOP("ui::TStreamPanel", "Все файлы (*)")));
    if (!path.isEmpty())
        folders.Remember(kind, path);
    return path;
}

std::optional<platform::TFileFailure> SaveChartImage(TChart& chart, const QString& path, int scale)
{
    // Rendered before the file is opened, so the file is not held open during the drawing.
    const QImage image = chart.RenderImage(scale);
    platform::TFileSaver saver(path);
    // Commit learns whether the PNG was encoded and is skipped when Open fails. Failure is read
    // last, so it can report on either step.
    if (saver.Open())
        saver.Commit(image.save(&saver.Device(), "PNG"));
    return saver.Failure();
}

}  // namespace ui
