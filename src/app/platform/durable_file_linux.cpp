/*
 * Implements the durable replacement with POSIX calls: fsync the data, rename over the target,
 * then fsync the folder. Callers need that order, because a rename can otherwise reach the disk
 * before the contents it points to.
 */
#include "platform/durable_file.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace DurableFile {

bool sync(int fd, QString* error) {
    if (::fsync(fd) == 0) {
        return true;
    }
    *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

bool replace(const QString& from, const QString& to, QString* error) {
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) {
        return true;
    }
    *error = QStringLiteral("Cannot rename %1 to %2: %3")
                 .arg(from, to, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

void syncDir(const QString& dir) {
    // The rename lives in the folder's own entries, so the folder itself is what gets synced.
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace DurableFile
