#pragma once
// The folders last used for files, by the kind of file ("parameters", "recordings",
// "images", ...): a file dialog opens where the user last chose a file of its kind.

#include <QFileInfo>
#include <QHash>
#include <QString>

#include <utility>

namespace ui {

class TRecentFolders {
public:
    // The folder to open a file dialog of `kind` in; empty when none was used yet.
    QString Folder(const QString& kind) const { return folders_.value(kind); }
    // The file the user chose in a dialog of `kind`.
    void Remember(const QString& kind, const QString& file) { folders_.insert(kind, QFileInfo(file).absolutePath()); }

    const QHash<QString, QString>& All() const { return folders_; }
    void SetAll(QHash<QString, QString> folders) { folders_ = std::move(folders); }

private:
    QHash<QString, QString> folders_;
};

}  // namespace ui
