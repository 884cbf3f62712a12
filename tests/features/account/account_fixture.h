#pragma once
// The account tests' set-up: a clean store in a temporary folder, an application state, the
// stand-in service with keys whose subscriptions hold servers on 127.0.0.1, secure storage in
// memory, and an account controller with short limits whose browser is the test.

#include "account_service.h"
#include "core_fixture.h"
#include "memory_secret_store.h"
#include "task_wait.h"

#include "features/account/account_controller.h"
#include "features/subscriptions/subscription.h"
#include "l10n/l10n.h"
#include "services/vpn_service.h"
#include "state/app_state.h"
#include "storage/kv_store.h"
#include "utils/logger.h"

#include <QUrlQuery>

#include <chrono>
#include <memory>

namespace AccountFixture {

using namespace std::chrono_literals;

inline QString link(const QString& name, int port) {
    return QStringLiteral("vless://11111111-2222-3333-4444-555555555555@127.0.0.1:%1?security=none&"
                          "type=tcp#%2")
        .arg(port)
        .arg(name);
}

inline AccountService::Key key(qint64 id, const QStringList& servers, bool active = true) {
    AccountService::Key key;
    key.id = id;
    key.active = active;
    key.location = QStringLiteral("Place %1").arg(id);
    int port = 21000 + int(id) * 10;
    for (const QString& server : servers) {
        key.links << link(server, ++port);
    }
    return key;
}

inline void clearStore() {
    KvStore& store = KvStore::instance();
    for (const char* name :
         {"saved_profiles", "active_profile_id", "saved_subscriptions", "auto_select",
          "routing_settings", AccountController::userNameKey, AccountController::knownIdsKey,
          AccountController::keyBySubscriptionKey}) {
        store.remove(QString::fromLatin1(name));
    }
}

inline QStringList logLines() {
    QStringList out;
    for (const VpnLogEntry& entry : vpnLogBuffer().entries()) {
        out << entry.message();
    }
    return out;
}

// One test's world. The browser "opens" a URL by recording it and, unless told otherwise,
// showing the sign-in page to the stand-in (which confirms the challenge it carries).
struct World {
    AccountService service;
    MemorySecretStore secrets;
    VpnService vpn;
    AppState state{vpn};
    QStringList opened;
    bool browserConfirms = true;
    int browserFailures = 0; // the next this many opens fail
    qint64 clockOffsetMs = 0;
    int shownWindow = 0;
    std::unique_ptr<AccountController> account;

    explicit World(AccountTimings timings = {}) {
        service.setConfirmWithoutBrowser(false);
        AccountPlatform platform;
        platform.apiBase = service.apiBase();
        platform.consoleBase = service.consoleBase();
        platform.openUrl = [this](const QUrl& url) {
            opened << url.toString();
            if (browserFailures > 0) {
                --browserFailures;
                return false;
            }
            if (browserConfirms && url.path().endsWith(QStringLiteral("/app-login"))) {
                service.confirmChallenge(
                    QUrlQuery(url.query()).queryItemValue(QStringLiteral("challenge")));
            }
            return true;
        };
        platform.showWindow = [this] { ++shownWindow; };
        if (timings.requestLimit == AccountApi::defaultLimit) {
            timings.requestLimit = 3000ms;
        }
        if (timings.pollInterval == 2000ms) {
            timings.pollInterval = 20ms;
        }
        if (timings.signInLimit == 600000ms) {
            timings.signInLimit = 10000ms;
        }
        timings.now = [this] { return QDateTime::currentDateTime().addMSecs(clockOffsetMs); };
        account = std::make_unique<AccountController>(state, secrets, platform, timings);
    }

    QString subId(qint64 keyId) const {
        return Subscription::idForUrl(service.subscriptionUrl(keyId));
    }
    QStringList subscriptionIds() const {
        QStringList ids;
        for (const Subscription& subscription : state.subscriptions()) {
            ids << subscription.id();
        }
        ids.sort();
        return ids;
    }
    int keyRequests() const { return int(service.requestsTo("/api/app/keys").size()); }

    // Loads, signs in and checks that it worked.
    bool signIn() {
        TestSupport::await(account->load());
        const std::optional<QString> result = TestSupport::await(account->login());
        return result && account->signedIn();
    }
};

} // namespace AccountFixture
