#include "link/NetworkDeviceModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QStringList>

namespace ds_link {

namespace {

using TCreate = TByteDevice* (*)(const TDeviceEvents*, QObject*);

// Where the module is looked for: beside the program (the build tree), where the
// installation puts it relative to the program, where this build installs it, and where
// this build made it (the tests run from folders of their own).
QStringList ModuleDirectories()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    return {programDir, QDir(programDir).filePath(QStringLiteral(DS_MODULE_INSTALL_RELATIVE)),
            QStringLiteral(DS_MODULE_INSTALL_DIR), QStringLiteral(DS_MODULE_BUILD_DIR)};
}

TCreate Factory(QString& failure)
{
    static QString loadFailure;
    static const TCreate create = [] {
        for (const QString& dir : ModuleDirectories()) {
            QLibrary module(QDir(dir).filePath(QStringLiteral(DS_NETWORK_MODULE)));
            if (!module.load()) {
                loadFailure = module.errorString();
                continue;
            }
            if (const auto found = reinterpret_cast<TCreate>(module.resolve("ds_create_network_device")))
                return found;
            loadFailure = module.errorString();
        }
        return TCreate(nullptr);
    }();
    failure = loadFailure;
    return create;
}

}  // namespace

std::unique_ptr<TByteDevice> LoadNetworkDevice(const TDeviceEvents& events, QObject* parent, QString& failure)
{
    const TCreate create = Factory(failure);
    return create ? std::unique_ptr<TByteDevice>(create(&events, parent)) : nullptr;
}

}  // namespace ds_link
