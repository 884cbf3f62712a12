/*
 * Measures servers by two routes and writes the results into the shared latency map.
 * probeLatencies() marks the servers as being probed and splits them: those the connected tunnel
 * runs are tested by the core and answer through the delay stream and onDelays(), the others are
 * tried over TCP with a callback per result. In-core results arrive only between bind() and
 * unbind(). A mark goes when a result comes in or, in the core, when the grace period ends.
 */
#include "state/latency_probing.h"

#include "services/latency_probe.h"
#include "services/vpn_service.h"
#include "utils/logger.h"

#include <QPointer>

#include <QCoroTimer>

LatencyProbing::LatencyProbing(AppStateData& data, VpnService& vpn, AppStateTimings timings,
                               QObject* parent)
    : QObject(parent), _data(data), _vpn(vpn), _timings(timings) {}

void LatencyProbing::notify() {
    if (!_data.disposed) {
        emit changed();
    }
}

// Each call adds a connection, so a second bind() without unbind() between them would deliver
// every report twice.
void LatencyProbing::bind() {
    _vpnConnections << QObject::connect(&_vpn, &VpnService::delayStream, this,
                                        [this](const VpnDelays& delays) { onDelays(delays); });
}

void LatencyProbing::unbind() {
    for (const QMetaObject::Connection& connection : std::as_const(_vpnConnections)) {
        QObject::disconnect(connection);
    }
    _vpnConnections.clear();
}

void LatencyProbing::onDelays(const VpnDelays& delays) {
    for (auto it = delays.cbegin(); it != delays.cend(); ++it) {
        // A report may name servers that the repository does not hold; storing those would leave
        // entries in the map that belong to no profile.
        if (_data.profiles.containsId(it.key())) {
            _data.latencies.insert(it.key(), it.value());
            _probing.remove(it.key());
        }
    }
    notify();
}

QCoro::Task<> LatencyProbing::probeLatencies(QList<Profile> profiles) {
    if (profiles.isEmpty()) {
        co_return;
    }
    for (const Profile& profile : profiles) {
        _probing.insert(profile.id());
    }
    notify();
    const QSet<QString>& running = _vpn.runningTags();
    QList<Profile> inCore;
    QList<Profile> direct;
    for (const Profile& profile : profiles) {
        // The core's tags are compared with profile ids. Without a connection every server goes
        // the direct way, whatever the tags say.
        if (_data.status == ConnectionStatus::connected && running.contains(profile.id())) {
            inCore << profile;
        } else {
            direct << profile;
        }
    }
    // Both tasks start at once; each handles its own failures.
    QCoro::Task<> core = probeInCore(std::move(inCore));
    QCoro::Task<> tcp = probeDirect(std::move(direct));
    co_await std::move(core);
    co_await std::move(tcp);
}

QCoro::Task<> LatencyProbing::probeInCore(QList<Profile> group) {
    if (group.isEmpty()) {
        co_return;
    }
    // This object can be destroyed while the coroutine waits. The pointer is null then, so it is
    // checked after each wait before a member is used.
    QPointer<LatencyProbing> self(this);
    try {
        co_await _vpn.urlTestAll();
    } catch (const std::exception& error) {
        logVpnError(QStringLiteral("URL-test ядра не удался"), error);
    }
    if (!self) {
        co_return;
    }
    // Delays come through the stream, separately from the call above, so servers still unanswered
    // get this time before they are given up, also when the test itself failed.
    co_await QCoro::sleepFor(_timings.inCoreGrace);
    if (!self) {
        co_return;
    }
    for (const Profile& profile : group) {
        // remove() is true only for a server still marked, so one that onDelays() has answered is
        // left alone. An unanswered server with an earlier 80 ms keeps 80; one with no value gets
        // -1.
        if (_probing.remove(profile.id()) && !_data.latencies.contains(profile.id())) {
            _data.latencies.insert(profile.id(), -1);
        }
    }
    notify();
}

QCoro::Task<> LatencyProbing::probeDirect(QList<Profile> group) {
    if (group.isEmpty()) {
        co_return;
    }
    QPointer<LatencyProbing> self(this);
    QList<LatencyProbe::Target> targets;
    QSet<QString> hysteria;
    for (const Profile& profile : group) {
        // Hysteria runs over UDP; its host is tried on the HTTPS port, which such servers
        // usually also answer on.
        const bool isHysteria = profile.protocol() == ProfileProtocol::hysteria2;
        targets.append({profile.id(), profile.host(), isHysteria ? 443 : profile.port()});
        if (isHysteria) {
            hysteria.insert(profile.id());
        }
    }
    const LatencyProbe::OnResult onResult = [self, hysteria](const QString& id, int ms) {
        if (!self) {
            return;
        }
        // For other protocols a negative result is stored as it is; here even an earlier value is
        // taken out.
        if (ms < 0 && hysteria.contains(id)) {
            // No answer on 443 says nothing about the server itself: show no value.
            self->_data.latencies.remove(id);
        } else {
            self->_data.latencies.insert(id, ms);
        }
        self->_probing.remove(id);
        self->notify();
    };
    co_await LatencyProbe::tcpMany(targets, onResult);
}
