// Fuzzes the routing header reader: any header text must give a profile, nothing, or the one
// documented failure (a bad escape in the link form), and a profile must be well formed. The
// configuration of a profile built for an engine whose geo data files are missing must be
// what the engine makes of the same configuration's text (geo entries stripped).
#include "features/profiles/profile.h"
#include "features/routing/routing_profile.h"
#include "platform/core_platform.h"
#include "services/xray/xray_config_builder.h"
#include "services/xray/xray_desktop_engine.h"
#include "utils/errors.h"
#include "utils/logger.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

void check(const RoutingProfile& profile) {
    if (profile.routeOrder().isEmpty()) {
        __builtin_trap();
    }
    for (const QString& group : profile.routeOrder()) {
        if (group != QLatin1String("block") && group != QLatin1String("proxy") &&
            group != QLatin1String("direct")) {
            __builtin_trap();
        }
    }
    for (const auto& dns : {profile.remoteDns(), profile.domesticDns()}) {
        if (dns && (dns->ip().isEmpty() || (dns->domain() && dns->domain()->isEmpty()))) {
            __builtin_trap();
        }
    }
    for (const QStringList* list :
         {&profile.directSites(), &profile.directIp(), &profile.proxySites(), &profile.proxyIp(),
          &profile.blockSites(), &profile.blockIp()}) {
        for (const QString& entry : *list) {
            if (entry.isEmpty() || entry != entry.trimmed() || entry.startsWith(QLatin1Char('#'))) {
                __builtin_trap();
            }
        }
    }
    if (profile.lastUpdated() && !profile.lastUpdated()->isValid()) {
        __builtin_trap();
    }
}

// The builder leaves geo entries out exactly where the engine's stripping takes them out.
void checkGeoLeftOut(const RoutingProfile& profile) {
    static const XrayTun tun(CorePlatform::tunSettings());
    static const Profile server(QStringLiteral("s-a"), QStringLiteral("A"), ProfileProtocol::vless,
                                QStringLiteral("h"), 1, std::nullopt, true,
                                QStringLiteral("vless://id@a.example:443?security=tls"),
                                std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    XrayEngineSetup setup;
    setup.errorLog = QStringLiteral("C:\\xray\\xray-error.log");
    setup.geoFilesReady = false;
    const RoutingSettings routing(RoutingMode::subscription, true, true, true);
    XrayConfigBuilder plain(profile, std::nullopt, {server}, routing, tun);
    XrayConfigBuilder forEngine(profile, std::nullopt, {server}, routing, tun, setup);
    const QByteArray reread =
        XrayDesktopEngine::configFromText(XrayConfigBuilder::toText(plain.buildTree()), setup);
    if (XrayConfigBuilder::toUtf8(forEngine.buildTree()) != reread) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte picks how the rest reaches the reader, so that the fuzzer gets past the
    // Base64 and link layers without having to invent them.
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    QString header;
    switch (data[0] % 4) {
    case 0:
        header = QString::fromUtf8(rest);
        break;
    case 1:
        header = QStringLiteral("base64:") + QString::fromLatin1(rest.toBase64());
        break;
    case 2:
        header =
            QStringLiteral("app://routing/add/") + QString::fromLatin1(rest.toPercentEncoding());
        break;
    default:
        header = QStringLiteral("App://Routing/OnAdd/") + QString::fromUtf8(rest);
        break;
    }
    try {
        if (const std::optional<RoutingProfile> profile = RoutingProfile::parseHeader(header)) {
            check(*profile);
            checkGeoLeftOut(*profile);
        }
    } catch (const Failure&) {
        // The documented failure: a malformed escape in the link form.
    }
    return 0;
}
