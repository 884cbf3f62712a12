#include "platform/process_lock.h"

#include <QLockFile>

struct ProcessLock::Held {
    explicit Held(const QString& path) : file(path) {}
    QLockFile file;
};

ProcessLock::ProcessLock(QString path) : _path(std::move(path)) {}

ProcessLock::~ProcessLock() {
    unlock();
}

ProcessLock::Outcome ProcessLock::tryOnce() {
    if (!_held) {
        _held = std::make_unique<Held>(_path);
        // A lock left empty by a process killed between creating and filling it is taken
        // over once it is this old; one of a process that died, by tryLock at once.
        _held->file.setStaleLockTime(std::chrono::seconds(2));
    }
    if (_held->file.isLocked() || _held->file.tryLock(0)) {
        return Outcome::locked;
    }
    const QLockFile::LockError error = _held->file.error();
    _held.reset();
    switch (error) {
    case QLockFile::LockFailedError:
        return Outcome::busy;
    case QLockFile::PermissionError:
        return Outcome::permissionDenied;
    default:
        return Outcome::failed;
    }
}

void ProcessLock::unlock() {
    if (_held) {
        _held->file.unlock();
        _held.reset();
    }
}

bool ProcessLock::isLocked() const {
    return _held && _held->file.isLocked();
}
