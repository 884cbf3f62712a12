#include "platform/process_lock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

struct ProcessLock::Held {
    int fd = -1;
};

ProcessLock::ProcessLock(QString path) : _path(std::move(path)) {}

ProcessLock::~ProcessLock() {
    unlock();
}

ProcessLock::Outcome ProcessLock::tryOnce() {
    const QByteArray path = QFile::encodeName(_path);
    for (;;) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            return errno == EACCES || errno == EPERM ? Outcome::permissionDenied : Outcome::failed;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            return error == EWOULDBLOCK || error == EINTR ? Outcome::busy : Outcome::failed;
        }
        // The holder before may have removed the file between the open and the lock: a lock
        // on a file no longer at the path excludes nobody, so ask again on the one there now.
        struct stat held {};
        struct stat there {};
        if (::fstat(fd, &held) == 0 && ::stat(path.constData(), &there) == 0 &&
            held.st_dev == there.st_dev && held.st_ino == there.st_ino) {
            _held = std::make_unique<Held>();
            _held->fd = fd;
            return Outcome::locked;
        }
        ::close(fd);
    }
}

void ProcessLock::unlock() {
    if (!_held) {
        return;
    }
    // Removed while still held, so that a process that opens it from now on makes a new one.
    ::unlink(QFile::encodeName(_path).constData());
    ::close(_held->fd);
    _held.reset();
}
