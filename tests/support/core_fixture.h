#pragma once
// Pieces shared by every test that runs the stand-in core: the core in a temporary folder
// under the platform's file name, the machine-wide lock on the core's fixed ports, and readers of
// the event log and of the status stream.

#include "platform/core_platform.h"
#include "services/vpn_engine.h"
#include "task_wait.h"
#include "test_support.h"
#include "utils/errors.h"
#include "utils/logger.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>

#include <QElapsedTimer>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace CoreFixture {

// The stand-in core built with the tests.
inline QString fakeXray() {
    return TestSupport::helperProgram(QStringLiteral("fake_xray"));
}

// Copies the stand-in into `coreDir` as the platform's core executable.
inline QString installCore(const QString& coreDir) {
    QDir().mkpath(coreDir);
    const QString target = QDir(coreDir).filePath(CorePlatform::coreExecutableName());
    QFile::remove(target);
    if (!QFile::copy(fakeXray(), target)) {
        qFatal("cannot copy %s", qPrintable(fakeXray()));
    }
    QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::ExeOwner);
    return target;
}

// Opens the lock file at `path` for flock(), creating it readable and writable by everyone
// (the ports are the machine's, so runs by different users take the same lock). An existing
// file is opened without O_CREAT, which a sticky /tmp refuses for another user's file when
// fs.protected_regular is on, and read-only when it cannot be written: flock() does not need
// write access, so a file an older run created 0644 still serves. Answers the descriptor,
// or -1 with `error` set to the reason.
inline int openSharedLockFile(const char* path, QString* error) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = ::open(path, O_RDWR | O_CLOEXEC);
        if (fd < 0 && errno == EACCES) {
            fd = ::open(path, O_RDONLY | O_CLOEXEC);
        }
        if (fd >= 0 || errno != ENOENT) {
            if (fd < 0) {
                *error = QString::fromLocal8Bit(std::strerror(errno));
            }
            return fd;
        }
        fd = ::open(path, O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::fchmod(fd, 0666); // the umask took some of the mode away
            return fd;
        }
        if (errno != EEXIST) {
            *error = QString::fromLocal8Bit(std::strerror(errno));
            return -1;
        }
        // Another run created it in between: open that one.
    }
    *error = QStringLiteral("the file keeps appearing and disappearing");
    return -1;
}

// After a start without usable geo files the engine downloads them in the background; in a
// test that download must stay on this machine. Port 1 refuses at once.
inline constexpr const char* localGeoMirror = "http://127.0.0.1:1/";
inline void keepGeoMirrorsLocal() {
    qputenv("TEKO_GEO_MIRROR_PRIMARY", localGeoMirror);
    qputenv("TEKO_GEO_MIRROR_SECONDARY", localGeoMirror);
}

// Holds the machine-wide lock on the core's fixed ports (metrics, API, probes) while it lives.
// CTest's resource lock only orders the tests of one run; this one also orders runs from
// different build folders, and by different users, on the same machine. Any test that
// starts a core on the fixed ports should hold it.
class FixedPortsLock {
public:
    static constexpr const char* defaultPath = "/tmp/teko-xray-ports.lock";

    explicit FixedPortsLock(const char* path = defaultPath, int waitMs = 300000) {
        QString error;
        _fd = openSharedLockFile(path, &error);
        if (_fd < 0) {
            qFatal("cannot open the fixed-port lock %s: %s", path, qPrintable(error));
        }
        QElapsedTimer waited;
        waited.start();
        while (::flock(_fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                qFatal("cannot take the fixed-port lock %s: %s", path, std::strerror(errno));
            }
            if (waited.elapsed() >= waitMs) {
                qFatal("another test run held the core's fixed ports (lock %s) for %d s", path,
                       waitMs / 1000);
            }
            QTest::qSleep(100);
        }
    }
    ~FixedPortsLock() {
        if (_fd >= 0) {
            ::close(_fd);
        }
    }
    FixedPortsLock(const FixedPortsLock&) = delete;
    FixedPortsLock& operator=(const FixedPortsLock&) = delete;

private:
    int _fd = -1;
};

inline QStringList statusNames(const QSignalSpy& spy) {
    QStringList names;
    for (const QList<QVariant>& args : spy) {
        names << vpnConnectionStatusName(args.at(0).value<VpnConnectionStatus>());
    }
    return names;
}

inline QStringList logMessages() {
    QStringList out;
    for (const VpnLogEntry& entry : vpnLogBuffer().entries()) {
        out << entry.message();
    }
    return out;
}

using TestSupport::openFileCount;
using TestSupport::processAlive;

using TestSupport::await;
using TestSupport::failureOf;

// The figures of a start/stop soak: the core pid and the start and stop times of every
// cycle, and the open files from the fifth cycle on (the first cycles open what stays open
// for the process's life: network threads, the loopback interface list).
class SoakRecord {
public:
    SoakRecord() { _total.start(); }

    int cycles() const { return int(_pids.size()); }
    void add(qint64 pid, qint64 startMs, qint64 stopMs) {
        _pids << pid;
        _startMs << startMs;
        _stopMs << stopMs;
        const int i = cycles() - 1;
        if (i == 4) {
            _fdBaseline = openFileCount();
        }
        if (i >= 4) {
            _fdPeak = std::max(_fdPeak, openFileCount());
        }
    }
    int leftovers() const { return int(std::count_if(_pids.begin(), _pids.end(), processAlive)); }
    int distinctPids() const { return int(QSet<qint64>(_pids.begin(), _pids.end()).size()); }
    int fdBaseline() const { return _fdBaseline; }

    // Prints the figures; `pidFileLeft` says whether a pid file remained.
    void report(const char* what, bool pidFileLeft) const {
        QList<qint64> start = _startMs;
        QList<qint64> stop = _stopMs;
        std::sort(start.begin(), start.end());
        std::sort(stop.begin(), stop.end());
        qInfo("%s: %d cycles in %lld ms; start median %lld ms, max %lld ms; stop median %lld ms, "
              "max %lld ms",
              what, cycles(), _total.elapsed(), start.at(start.size() / 2), start.last(),
              stop.at(stop.size() / 2), stop.last());
        qInfo("%s: %d distinct core pids, %d still running; pid file present: %s; open files after "
              "cycle 5: %d, peak %d, at the end %d",
              what, distinctPids(), leftovers(), pidFileLeft ? "yes" : "no", _fdBaseline, _fdPeak,
              openFileCount());
    }

private:
    QList<qint64> _pids;
    QList<qint64> _startMs;
    QList<qint64> _stopMs;
    int _fdBaseline = -1;
    int _fdPeak = 0;
    QElapsedTimer _total;
};

} // namespace CoreFixture
