#pragma once
// Shared pieces of the engine tests: a temporary core folder holding the stand-in core under
// the core's own file name, configurations in the shape the program writes, environment
// settings for the stand-in, and small readers of what the engine leaves behind.

#include "platform/core_platform.h"
#include "services/vpn_engine.h"
#include "services/xray/xray_desktop_engine.h"
#include "test_support.h"
#include "utils/errors.h"
#include "utils/logger.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSignalSpy>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <map>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <optional>

namespace EngineFixture {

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

// Holds the machine-wide lock on the core's fixed ports (metrics, API, probes) while it lives.
// CTest's resource lock only orders the tests of one run; this one also orders runs from
// different build folders on the same machine. Any test that starts a core on the fixed
// ports should hold it.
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

// A port that was free a moment ago.
inline int freePort() {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        qFatal("no free port");
    }
    return server.serverPort();
}

struct Probe {
    QString tag;
    int port = 0;
};

// A configuration as the program writes it, reduced to what the core's boundary uses.
inline QByteArray config(const QList<Probe>& probes = {}, bool balancer = false,
                         int metricsPort = 10813, const QString& extraRules = QString()) {
    QStringList inbounds{QStringLiteral(R"({"tag":"tun-in","port":0,"protocol":"tun","settings":{"name":"TekoVPN","mtu":1500}})")};
    QStringList rules;
    QStringList tags;
    for (qsizetype i = 0; i < probes.size(); ++i) {
        inbounds << QStringLiteral(R"({"tag":"probe-%1","listen":"127.0.0.1","port":%2,"protocol":"http"})")
                        .arg(i)
                        .arg(probes[i].port);
        rules << QStringLiteral(R"({"inboundTag":["probe-%1"],"outboundTag":"%2"})").arg(i).arg(probes[i].tag);
        tags << QLatin1Char('"') + probes[i].tag + QLatin1Char('"');
    }
    if (!extraRules.isEmpty()) {
        rules << extraRules;
    }
    rules << QStringLiteral(R"({"network":"tcp,udp","outboundTag":"direct"})");
    QString text = QStringLiteral(R"({"log":{"loglevel":"warning"},"dns":{"servers":["1.1.1.1"]},"inbounds":[%1],)")
                       .arg(inbounds.join(QLatin1Char(',')));
    text += QStringLiteral(R"("outbounds":[{"tag":"direct","protocol":"freedom"}],"routing":{"domainStrategy":"AsIs","rules":[%1])")
                .arg(rules.join(QLatin1Char(',')));
    if (balancer) {
        text += QStringLiteral(R"(,"balancers":[{"tag":"auto","selector":[%1],"strategy":{"type":"leastPing"}}]})")
                    .arg(tags.join(QLatin1Char(',')));
        text += QStringLiteral(R"(,"api":{"tag":"api","listen":"127.0.0.1:10815","services":["RoutingService"]})");
    } else {
        text += QLatin1Char('}');
    }
    text += QStringLiteral(R"(,"stats":{},"policy":{"system":{"statsInboundUplink":true,"statsInboundDownlink":true}})");
    if (metricsPort > 0) {
        text += QStringLiteral(R"(,"metrics":{"listen":"127.0.0.1:%1"})").arg(metricsPort);
    }
    text += QLatin1Char('}');
    return text.toUtf8();
}

// Sets environment variables for the stand-in while it lives; restores them after.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(std::initializer_list<std::pair<const char*, QByteArray>> values) {
        for (const auto& [name, value] : values) {
            set(name, value);
        }
    }
    ~ScopedEnv() {
        for (const auto& [name, old] : _old) {
            if (old) {
                qputenv(name.c_str(), *old);
            } else {
                qunsetenv(name.c_str());
            }
        }
    }
    void set(const char* name, const QByteArray& value) {
        if (!_old.count(name)) {
            _old[name] = qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
        }
        qputenv(name, value);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::map<std::string, std::optional<QByteArray>> _old;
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

namespace detail {
template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T>* value, std::exception_ptr* error, bool* done) {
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

// Runs a task to its end on the test's event loop and answers its result, rethrowing its
// failure. (QCoro::waitFor of this QCoro release never returns when the task throws.)
template <typename T>
T await(QCoro::Task<T> task) {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    QCoro::Task<> runner = detail::capture(std::move(task), &value, &error, &done);
    if (!QTest::qWaitFor([&] { return done; }, 120000)) {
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
    if (!QTest::qWaitFor([&] { return done; }, 120000)) {
        qFatal("task did not finish");
    }
    if (error) {
        std::rethrow_exception(error);
    }
}

// Runs a task to its end, answering the message of the failure it raised (nothing when it
// completed).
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

} // namespace EngineFixture
