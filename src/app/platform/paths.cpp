/*
 * Works out the program's folders from three sources in falling priority: the override set for
 * this process, the TEKO_DATA_DIR variable, and the platform's standard location. The last depends
 * on the names set by applyIdentity(), so that call has to come first.
 */
#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace Paths {

namespace {
QString& overrideDir() {
    // A function-local static is built on first use, whatever the order of static initialisation.
    static QString dir;
    return dir;
}
} // namespace

void applyIdentity() {
    QCoreApplication::setOrganizationName(QStringLiteral("Teko"));
    QCoreApplication::setApplicationName(QStringLiteral("Teko VPN"));
}

void setDataDirOverride(const QString& dir) {
    overrideDir() = dir;
}

QString appSupportDir() {
    if (!overrideDir().isEmpty()) {
        // A relative folder is resolved against the current directory at each call, not when it
        // was set.
        return QDir::cleanPath(QDir(overrideDir()).absolutePath());
    }
    const QByteArray env = qgetenv("TEKO_DATA_DIR");
    if (!env.isEmpty()) {
        return QDir::cleanPath(QDir(QString::fromLocal8Bit(env)).absolutePath());
    }
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

std::optional<QString> documentsDir() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty()) {
        return std::nullopt;
    }
    return dir;
}

} // namespace Paths
