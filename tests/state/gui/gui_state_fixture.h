#pragma once
// The window's view of the application state under test: a real store in a temporary
// folder, seeded with servers and subscriptions written straight through the repositories
// (so a test can hold any list, ten thousand servers or one without a key), then a real
// VPN service, application state and view over it.

#include "services/vpn_service.h"
#include "state/app_state.h"
#include "state/gui/app_state_view.h"
#include "storage/kv_store.h"

#include "features/profiles/profile_repository.h"
#include "features/subscriptions/subscription_repository.h"
#include "l10n/l10n.h"

#include <QDir>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace GuiStateFixture {

// Every member has an initializer, so a test names only the ones it sets.
struct ServerShape {
    QString name = QString();
    // Empty: a standalone server.
    QString subscriptionId = QString();
    int port = 443;
    QString host = QStringLiteral("127.0.0.1");
    ProfileProtocol protocol = ProfileProtocol::vless;
    std::optional<QDateTime> expiresAt = std::nullopt;
    bool emptyKey = false;
};

// A server whose id follows the product's form: the subscription's id and a dash, or
// "manual-" for one added by hand; `index` keeps ids apart.
inline Profile server(const ServerShape& shape, int index) {
    const QString id = shape.subscriptionId.isEmpty()
                           ? QStringLiteral("manual-%1").arg(index)
                           : QStringLiteral("%1-%2").arg(shape.subscriptionId).arg(index);
    const QString key =
        shape.emptyKey
            ? QString()
            : QStringLiteral("vless://11111111-2222-3333-4444-555555555555@%1:%2?security=none#%3")
                  .arg(shape.host)
                  .arg(shape.port)
                  .arg(shape.name);
    const std::optional<QString> subscription = shape.subscriptionId.isEmpty()
                                                    ? std::nullopt
                                                    : std::optional<QString>(shape.subscriptionId);
    return Profile(
        id, shape.name, shape.protocol, shape.host, shape.port,
        QStringLiteral("11111111-2222-3333-4444-555555555555"), false, key, shape.expiresAt,
        std::nullopt,
        subscription ? std::optional<QString>(QStringLiteral("http://127.0.0.1:1/") + *subscription)
                     : std::nullopt,
        subscription);
}

inline Subscription subscription(const QString& id, const QString& title,
                                 SubscriptionMeta meta = {}, const QString& url = {}) {
    if (!title.isEmpty()) {
        meta.title = title;
    }
    return Subscription(id, url.isEmpty() ? QStringLiteral("http://127.0.0.1:1/") + id : url, meta,
                        QDateTime::currentDateTime());
}

class Harness {
public:
    Harness() {
        qputenv("TEKO_DATA_DIR", _dir.filePath(QStringLiteral("data")).toLocal8Bit());
        KvStore::init();
        L10n::instance().setLanguage(AppLanguage::en);
        _settings.appSupportDir = _dir.filePath(QStringLiteral("support"));
        _settings.coreDir = _dir.filePath(QStringLiteral("core"));
    }
    ~Harness() { stop(); }

    // The engine's folders and limits; by default a core folder without a core.
    void setEngineSettings(const XrayEngineSettings& settings) { _settings = settings; }
    void setTimings(const AppStateTimings& timings) { _timings = timings; }

    // Writes the lists and the selection, then starts the state and its view.
    // `beforeView` runs on the new state before the view exists (to listen ahead of it).
    void start(const QList<Profile>& profiles, const QList<Subscription>& subscriptions = {},
               const QString& activeId = {}, bool autoSelect = false,
               const std::function<void(AppState&)>& beforeView = {}) {
        stop();
        KvStore& store = KvStore::instance();
        for (const char* key : {"saved_profiles", "active_profile_id", "saved_subscriptions",
                                "auto_select", "routing_settings"}) {
            store.remove(QString::fromLatin1(key));
        }
        ProfileRepository repository(store);
        repository.replaceAll(profiles);
        if (!activeId.isEmpty()) {
            repository.setActiveId(activeId);
        }
        SubscriptionRepository subscriptionRepository(store);
        for (auto it = subscriptions.crbegin(); it != subscriptions.crend(); ++it) {
            subscriptionRepository.upsert(*it);
        }
        store.setBool(QStringLiteral("auto_select"), autoSelect);
        _vpn = std::make_unique<VpnService>(_settings);
        _state = std::make_unique<AppState>(*_vpn, _timings);
        _state->bindVpnStatus();
        if (beforeView) {
            beforeView(*_state);
        }
        _view = std::make_unique<AppStateView>(*_state, *_vpn);
    }

    void stop() {
        _view.reset();
        _state.reset();
        _vpn.reset();
    }

    // Latencies as the core's measurements report them.
    void reportDelays(const VpnDelays& delays) { emit _vpn->delayStream(delays); }

    QString path(const QString& name) const { return _dir.filePath(name); }
    VpnService& vpn() { return *_vpn; }
    AppState& state() { return *_state; }
    AppStateView& view() { return *_view; }

private:
    QTemporaryDir _dir;
    XrayEngineSettings _settings;
    AppStateTimings _timings;
    std::unique_ptr<VpnService> _vpn;
    std::unique_ptr<AppState> _state;
    std::unique_ptr<AppStateView> _view;
};

} // namespace GuiStateFixture
