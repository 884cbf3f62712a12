#pragma once
// An exclusive lock between processes on a lock file beside what it guards.
//
// On Linux the kernel holds it (flock on the open file): it ends with its holder however that
// ends, so nothing stale is left to recognise, and taking it writes nothing to the disk (a
// QLockFile writes its owner into the file and syncs it on every lock, which the settings
// store and the single-instance claim paid at each start). The file goes when the lock is
// let go. On Windows it is a QLockFile.

#include <QString>

#include <chrono>
#include <memory>

class ProcessLock {
public:
    enum class Outcome {
        locked,
        busy,             // another process holds it for the whole wait
        permissionDenied, // the lock file cannot be made or opened
        failed,
    };

    explicit ProcessLock(QString path);
    ~ProcessLock();
    ProcessLock(const ProcessLock&) = delete;
    ProcessLock& operator=(const ProcessLock&) = delete;

    // Takes the lock, asking again (soon at first: holders keep it for milliseconds) until
    // `wait` has passed. Zero: one attempt.
    Outcome lock(std::chrono::milliseconds wait);
    void unlock();
    bool isLocked() const { return _held != nullptr; }

private:
    // One attempt, while not held.
    Outcome tryOnce();

    QString _path;
    struct Held;
    std::unique_ptr<Held> _held;
};
