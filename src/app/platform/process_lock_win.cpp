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
    auto held = std::make_unique<Held>(_path);
    // A lock left empty by a process killed between creating and filling it is taken over
    // once it is this old; one of a process that died, by tryLock at once.
    held->file.setStaleLockTime(std::chrono::seconds(2));
    if (held->file.tryLock(0)) {
        _held = std::move(held);
        return Outcome::locked;
    }
    switch (held->file.error()) {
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
