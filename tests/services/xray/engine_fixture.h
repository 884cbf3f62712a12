#pragma once
// Shared pieces of the engine tests: configurations in the shape the program writes,
// environment settings for the stand-in, and free ports (the stand-in core, the ports lock
// and the task runners come from core_fixture.h).

#include "core_fixture.h"
#include "services/xray/xray_desktop_engine.h"

#include <QByteArray>
#include <QFileInfo>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QSet>
#include <QTcpServer>
#include <QTemporaryDir>

#include <map>

namespace EngineFixture {

using namespace CoreFixture;

// A port that was free a moment ago. It is taken below the range the system hands out itself
// (to listeners on port 0 and to outgoing connections, 32768 and up on Linux): another test
// running beside this one could otherwise be given it before the stand-in core listens on
// it. A port is handed out once per process.
inline int freePort() {
    static QSet<int> given;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const int port = 28000 + int(QRandomGenerator::global()->bounded(4000));
        if (given.contains(port)) {
            continue;
        }
        QTcpServer server;
        if (server.listen(QHostAddress::LocalHost, quint16(port))) {
            given.insert(port);
            return port;
        }
    }
    qFatal("no free port");
}

// One server to be probed: the outbound tag its traffic is routed to and the local port that leads
// there.
struct Probe {
    QString tag;
    int port = 0;
};

// A configuration as the program writes it, reduced to what the core's boundary uses.
inline QByteArray config(const QList<Probe>& probes = {}, bool balancer = false,
                         int metricsPort = 10813, const QString& extraRules = QString()) {
    QStringList inbounds{QStringLiteral(
        R"({"tag":"tun-in","port":0,"protocol":"tun","settings":{"name":"TekoVPN","mtu":1500}})")};
    QStringList rules;
    QStringList tags;
    for (qsizetype i = 0; i < probes.size(); ++i) {
        // With i = 0, port 20000 and tag "a", inbound probe-0 listens on 20000 and the rule below
        // sends it to "a".
        inbounds << QStringLiteral(
                        R"({"tag":"probe-%1","listen":"127.0.0.1","port":%2,"protocol":"http"})")
                        .arg(i)
                        .arg(probes[i].port);
        rules << QStringLiteral(R"({"inboundTag":["probe-%1"],"outboundTag":"%2"})")
                     .arg(i)
                     .arg(probes[i].tag);
        tags << QLatin1Char('"') + probes[i].tag + QLatin1Char('"');
    }
    // Inserted as raw JSON; several rules must come already separated by commas.
    if (!extraRules.isEmpty()) {
        rules << extraRules;
    }
    // Matches all traffic, and the core takes the first rule that fits, so it has to stay last.
    rules << QStringLiteral(R"({"network":"tcp,udp","outboundTag":"direct"})");
    QString text =
        QStringLiteral(
            R"({"log":{"loglevel":"warning"},"dns":{"servers":["1.1.1.1"]},"inbounds":[%1],)")
            .arg(inbounds.join(QLatin1Char(',')));
    // Leaves the routing object open: the balancer branch closes it after its list, the other
    // branch with a bare brace.
    text +=
        QStringLiteral(
            R"("outbounds":[{"tag":"direct","protocol":"freedom"}],"routing":{"domainStrategy":"AsIs","rules":[%1])")
            .arg(rules.join(QLatin1Char(',')));
    if (balancer) {
        text +=
            QStringLiteral(
                R"(,"balancers":[{"tag":"auto","selector":[%1],"strategy":{"type":"leastPing"}}]})")
                .arg(tags.join(QLatin1Char(',')));
        text += QStringLiteral(
            R"(,"api":{"tag":"api","listen":"127.0.0.1:10815","services":["RoutingService"]})");
    } else {
        text += QLatin1Char('}');
    }
    text += QStringLiteral(
        R"(,"stats":{},"policy":{"system":{"statsInboundUplink":true,"statsInboundDownlink":true}})");
    // Zero or a negative port leaves the metrics section out.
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
        // Only the first set() of a name records the old value, so setting it twice still restores
        // what was there before the scope.
        if (!_old.count(name)) {
            _old[name] = qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                                         : std::nullopt;
        }
        qputenv(name, value);
    }
    // A copy would restore the same variables a second time, possibly over newer values.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // An empty optional means the variable was not set, which differs from being set to an empty
    // value.
    std::map<std::string, std::optional<QByteArray>> _old;
};

} // namespace EngineFixture
