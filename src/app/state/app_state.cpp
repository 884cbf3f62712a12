/*
 * Joins the parts that work on the shared _data and passes their signals on as its own.
 * bindVpnStatus starts the listening to the VPN service and dispose ends it for good. setRouting
 * is the one change carried out here: it stores, announces, then has the connection reload.
 */
#include "state/app_state.h"

#include "services/vpn_service.h"
#include "storage/kv_store.h"
#include "utils/json.h"

AppState::AppState(VpnService& vpn, AppStateTimings timings, QObject* parent)
    : QObject(parent), _data(KvStore::instance()), _connection(_data, vpn, timings),
      _latency(_data, vpn, timings), _imports(_data, _connection) {
    // Signal to signal: a listener of this object hears each part's change as it happens.
    QObject::connect(&_connection, &ConnectionControl::changed, this, &AppState::changed);
    QObject::connect(&_connection, &ConnectionControl::notice, this, &AppState::notice);
    QObject::connect(&_latency, &LatencyProbing::changed, this, &AppState::changed);
    QObject::connect(&_imports, &ServerImports::changed, this, &AppState::changed);
    // The migration comes before the active server is read, so the selection reflects the list as
    // the migration leaves it.
    _imports.migrateLegacyProfiles();
    _data.selected = _data.profiles.getActive();
}

AppState::~AppState() {
    dispose();
}

QList<Profile> AppState::standaloneProfiles() const {
    QList<Profile> out;
    for (const Profile& profile : _data.profiles.getAll()) {
        if (profile.isStandalone()) {
            out << profile;
        }
    }
    return out;
}

QCoro::Task<> AppState::setRouting(RoutingSettings settings) {
    // Settings equal to the current ones cause no store write, no signal and no reload.
    if (settings == _data.routing) {
        co_return;
    }
    _data.change([&] {
        _data.routing = settings;
        _data.store.setString(QString::fromLatin1(routingKey), dumpCompact(settings.toJson()));
    });
    if (!_data.disposed) {
        emit changed();
    }
    co_await _connection.reloadIfConnected();
}

void AppState::bindVpnStatus() {
    if (_bound || _data.disposed) {
        return;
    }
    _bound = true;
    _connection.bind();
    _latency.bind();
}

void AppState::dispose() {
    // The destructor runs this again after an explicit call. Once `disposed` is set, bindVpnStatus
    // does nothing more.
    _connection.unbind();
    _latency.unbind();
    _data.disposed = true;
    // Every listener of the change notifications and the notices goes.
    QObject::disconnect(this, nullptr, nullptr, nullptr);
}
