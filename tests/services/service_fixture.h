#pragma once
// Shared pieces of the VPN service and application state tests: engine settings for the
// stand-in core, a local server profile, counting log entries, the stand-in's balancer pins.

#include "core_fixture.h"
#include "features/profiles/profile_factory.h"
#include "services/xray/xray_desktop_engine.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>

#include <chrono>
#include <memory>

namespace ServiceFixture {

using namespace CoreFixture;
using namespace std::chrono_literals;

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

// A plain vless server on 127.0.0.1 of subscription "s1", named `name`.
inline Profile server(const QString& name, int port = 443) {
    const QString link =
        QStringLiteral(
            "vless://11111111-2222-3333-4444-555555555555@127.0.0.1:%1?security=none&type=tcp#%2")
            .arg(port)
            .arg(name);
    return *ProfileFactory::fromLink(
        link,
        ProfileFactory::Origin{std::nullopt, QStringLiteral("http://x/"), QStringLiteral("s1")},
        name);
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
