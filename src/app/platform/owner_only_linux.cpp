#include "platform/owner_only.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace OwnerOnly {

namespace {
constexpr QFileDevice::Permissions folderPermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
} // namespace

bool makeDir(const QString& path) {
    const QString target = QDir::cleanPath(QDir(path).absolutePath());
    // The missing folders, innermost first; each is created with its mode (mkdir applies
    // the umask only by taking bits away, and 0700 has none it would take).
    QStringList missing;
    for (QString folder = target; !QFileInfo::exists(folder); folder = QFileInfo(folder).path()) {
        missing.prepend(folder);
        if (QFileInfo(folder).path() == folder) {
            break;
        }
    }
    for (const QString& folder : std::as_const(missing)) {
        if (!QDir().mkdir(folder, folderPermissions) && !QFileInfo(folder).isDir()) {
            return false;
        }
    }
    if (!QFileInfo(target).isDir()) {
        return false;
    }
    // A folder made by an earlier version (or under a looser umask) is tightened too.
    QFile::setPermissions(target, folderPermissions);
    return true;
}

bool restrictFile(const QString& path) {
    return QFile::setPermissions(path, filePermissions);
}

} // namespace OwnerOnly
