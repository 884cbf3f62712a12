#pragma once
// Shared pieces of the VPN service and application state tests: the stand-in core in a
// temporary core folder, running coroutines to their end on the test's event loop, reading
// the event log and the stand-in's balancer pins.

#include "platform/core_platform.h"
#include "services/vpn_engine.h"
#include "services/xray/xray_desktop_engine.h"
#include "test_support.h"
#include "utils/errors.h"
#include "utils/logger.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>

#include <chrono>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace ServiceFixture {

using namespace std::chrono_literals;

// The machine-wide lock on the core's fixed ports (metrics, API, probes), the same one the
// engine tests take: CTest's resource lock only orders the tests of one run, this one also
// orders runs from other build folders on the machine.
class FixedPortsLock {
public:
    FixedPortsLock() {
        _fd = ::open("/tmp/teko-xray-ports.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0666);
        for (int i = 0; _fd >= 0 && i < 3000; ++i) {
            if (::flock(_fd, LOCK_EX | LOCK_NB) == 0) {
                return;
            }
            QTest::qSleep(100);
        }
        qFatal("the core's fixed ports stayed locked by another test run");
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

// Copies the stand-in core into `coreDir` under the platform's core file name.
inline void installCore(const QString& coreDir) {
    const QString source = TestSupport::helperProgram(QStringLiteral("fake_xray"));
    QDir().mkpath(coreDir);
    const QString target = QDir(coreDir).filePath(CorePlatform::coreExecutableName());
    QFile::remove(target);
    if (!QFile::copy(source, target)) {
        qFatal("cannot copy %s", qPrintable(source));
    }
    QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::ExeOwner);
}

// Engine settings for a temporary folder with the stand-in core and short limits.
inline XrayEngineSettings engineSettings(const QString& root) {
    installCore(QDir(root).filePath(QStringLiteral("core")));
    XrayEngineSettings settings;
    settings.appSupportDir = QDir(root).filePath(QStringLiteral("support"));
    settings.coreDir = QDir(root).filePath(QStringLiteral("core"));
    settings.readyLimit = 3000ms;
    settings.readyPollInterval = 50ms;
    settings.stopLimit = 2000ms;
    settings.apiLimit = 2000ms;
    settings.trafficInterval = 200ms;
    return settings;
}

namespace detail {
template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T>* value, std::exception_ptr* error,
                      bool* done) {
    try {
        value->emplace(co_await std::move(task));
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}
inline QCoro::Task<> capture(QCoro::Task<> task, std::exception_ptr* error, bool* done) {
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}
} // namespace detail

// Runs a task to its end on the test's event loop, rethrowing its failure. (QCoro::waitFor
// of this QCoro release never returns when the task throws.)
template <typename T> T await(QCoro::Task<T> task) {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    QCoro::Task<> runner = detail::capture(std::move(task), &value, &error, &done);
    if (!QTest::qWaitFor([&] { return done; }, 60000)) {
        qFatal("task did not finish");
    }
    if (error) {
        std::rethrow_exception(error);
    }
    return std::move(*value);
}
inline void await(QCoro::Task<> task) {
    std::exception_ptr error;
    bool done = false;
    QCoro::Task<> runner = detail::capture(std::move(task), &error, &done);
    if (!QTest::qWaitFor([&] { return done; }, 60000)) {
        qFatal("task did not finish");
    }
    if (error) {
        std::rethrow_exception(error);
    }
}

// The message of the failure a task raised; nothing when it completed.
inline std::optional<QString> failureOf(QCoro::Task<> task) {
    try {
        await(std::move(task));
    } catch (const Failure& failure) {
        return failure.message();
    } catch (const StateError& error) {
        return error.message();
    }
    return std::nullopt;
}

inline QStringList logMessages() {
    QStringList out;
    for (const VpnLogEntry& entry : vpnLogBuffer().entries()) {
        out << entry.message();
    }
    return out;
}

// Information entries with exactly this text.
inline int infoCount(const QString& text) {
    return int(logMessages().count(QStringLiteral("ℹ ") + text));
}

// Error entries with this text, alone or followed by the error.
inline int errorCount(const QString& text) {
    int count = 0;
    const QString plain = QStringLiteral("✗ ") + text;
    for (const QString& line : logMessages()) {
        count += line == plain || line.startsWith(plain + QStringLiteral(": "));
    }
    return count;
}

inline QStringList statusNames(const QSignalSpy& spy) {
    QStringList names;
    for (const QList<QVariant>& args : spy) {
        names << vpnConnectionStatusName(args.at(0).value<VpnConnectionStatus>());
    }
    return names;
}

// The stand-in's balancer pins (balancer → outbound), from its metrics document.
inline QJsonObject pins() {
    QNetworkAccessManager client;
    client.setProxy(QNetworkProxy::NoProxy);
    std::unique_ptr<QNetworkReply> reply(
        client.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:10813/debug/vars")))));
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 3000)) {
        return {};
    }
    return QJsonDocument::fromJson(reply->readAll())
        .object()
        .value(QStringLiteral("fake"))
        .toObject()
        .value(QStringLiteral("overrides"))
        .toObject();
}

// The pid the engine's pid file names (0 without one).
inline qint64 corePid(const XrayDesktopEngine& engine) {
    return TestSupport::readAll(engine.pidFilePath()).trimmed().toLongLong();
}

// Lets events still travelling through the queued hops of the engine and the service arrive.
inline void drainEvents() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
}

} // namespace ServiceFixture
