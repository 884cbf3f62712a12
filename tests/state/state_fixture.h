#pragma once
// Shared pieces of the application state tests: a clean process-wide store for every test,
// share links of local servers and subscription bodies served by a real local HTTP server.

#include "service_fixture.h"

#include "http_test_server.h"
#include "state/app_state.h"
#include "storage/kv_store.h"

#include <QStringList>

namespace StateFixture {

// The keys the application state and its repositories keep.
inline void clearStore() {
    KvStore& store = KvStore::instance();
    for (const char* key : {"saved_profiles", "active_profile_id", "saved_subscriptions",
                            "auto_select", "routing_settings"}) {
        store.remove(QString::fromLatin1(key));
    }
}

// A VLESS link of a server on this machine; the port tells servers apart.
inline QString link(const QString& name, int port,
                    const QString& host = QStringLiteral("127.0.0.1")) {
    return QStringLiteral(
               "vless://11111111-2222-3333-4444-555555555555@%1:%2?security=none&type=tcp#%3")
        .arg(host)
        .arg(port)
        .arg(name);
}

inline QByteArray body(const QStringList& links) {
    return links.join(QLatin1Char('\n')).toUtf8();
}

inline HttpTestServer::Response subscription(const QByteArray& text, const QByteArray& title = {}) {
    HttpTestServer::Response response;
    response.body = text;
    if (!title.isEmpty()) {
        response.headers.append({"profile-title", title});
    }
    return response;
}

inline QStringList ids(const QList<Profile>& profiles) {
    QStringList out;
    for (const Profile& profile : profiles) {
        out << profile.id();
    }
    return out;
}

inline QStringList names(const QList<Profile>& profiles) {
    QStringList out;
    for (const Profile& profile : profiles) {
        out << profile.name();
    }
    return out;
}

} // namespace StateFixture
