// The core configuration of a large subscription: building it and writing it as text.
#include "bench_links.h"
#include "features/profiles/profile_factory.h"
#include "features/routing/routing_profile.h"
#include "platform/core_platform.h"
#include "services/vpn_session.h"
#include "services/xray/xray_config_builder.h"
#include "services/xray/xray_desktop_engine.h"
#include "services/xray/xray_outbound.h"
#include "utils/json.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

// A provider's routing profile of a realistic size: a few hundred site entries.
RoutingProfile subscriptionRouting() {
    Json object = Json::object();
    Json direct = Json::array();
    Json proxy = Json::array();
    for (int i = 0; i < 300; ++i) {
        direct.push_back("domain:direct-site-" + std::to_string(i) + ".ru");
        proxy.push_back("domain:proxied-site-" + std::to_string(i) + ".com");
    }
    direct.push_back("geosite:category-ru");
    object["DirectSites"] = direct;
    object["ProxySites"] = proxy;
    object["DirectIp"] = Json::array({"geoip:ru", "10.0.0.0/8", "192.168.0.0/16"});
    object["BlockSites"] = Json::array({"geosite:category-ads-all"});
    object["DomainStrategy"] = "IPIfNonMatch";
    object["RemoteDNSType"] = "DoH";
    object["RemoteDNSDomain"] = "https://dns.example/dns-query";
    object["RemoteDNSIP"] = "1.1.1.1";
    object["DomesticDNSIP"] = "77.88.8.8";
    return RoutingProfile::fromJson(object);
}

QList<Profile> subscriptionServers(int count) {
    ProfileFactory::Origin origin;
    origin.subscriptionId = QStringLiteral("s1a2b3c4d45");
    return ProfileFactory::fromAllKeys(BenchLinks::everyTransportBody(count), origin);
}

// A subscription session: a server in the middle selected, every switch on.
VpnSession subscriptionSession(int count) {
    const QList<Profile> servers = subscriptionServers(count);
    return VpnSession(servers, servers[servers.size() / 2].id(), subscriptionRouting(),
                      RoutingSettings(RoutingMode::subscription, true, true, true));
}

// What a tunnel start costs apart from the lookups themselves: the configuration, finding the
// domains to pin, and its text in the UTF-8 the engine writes.
void BM_BuildAndSerialise(benchmark::State& state) {
    const VpnSession session = subscriptionSession(int(state.range(0)));
    if (session.profiles().size() != state.range(0)) {
        state.SkipWithError("not every server parsed");
        return;
    }
    const XrayTun tun(CorePlatform::tunSettings());
    qsizetype chars = 0;
    size_t domains = 0;
    for (auto _ : state) {
        const XrayConfig config = buildSessionConfig(session, tun);
        const std::vector<XrayPinGroup> groups =
            XrayOutbound::pinGroups(config.tree, config.outbounds);
        const QByteArray text = XrayConfigBuilder::toUtf8(config);
        chars = text.size();
        domains = groups.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["chars"] = double(chars);
    state.counters["domains"] = double(domains);
}
BENCHMARK(BM_BuildAndSerialise)->Arg(1000)->Unit(benchmark::kMillisecond);

// The two halves on their own.
void BM_Build(benchmark::State& state) {
    const VpnSession session = subscriptionSession(int(state.range(0)));
    const XrayTun tun(CorePlatform::tunSettings());
    for (auto _ : state) {
        benchmark::DoNotOptimize(buildSessionConfig(session, tun));
    }
}
BENCHMARK(BM_Build)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_Serialise(benchmark::State& state) {
    const XrayConfig config = buildSessionConfig(subscriptionSession(int(state.range(0))),
                                                 XrayTun(CorePlatform::tunSettings()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(XrayConfigBuilder::toUtf8(config));
    }
}
BENCHMARK(BM_Serialise)->Arg(1000)->Unit(benchmark::kMillisecond);

// The same as text, for tekoctl config and the checks.
void BM_SerialiseText(benchmark::State& state) {
    const XrayConfig config = buildSessionConfig(subscriptionSession(int(state.range(0))),
                                                 XrayTun(CorePlatform::tunSettings()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(XrayConfigBuilder::toText(config));
    }
}
BENCHMARK(BM_SerialiseText)->Arg(1000)->Unit(benchmark::kMillisecond);

// A start's whole hand-over to the engine: the configuration with the engine's parts (its log
// file; the data files missing, so geo entries are left out), in the bytes the engine writes.
XrayEngineSetup missingGeoSetup() {
    XrayEngineSetup setup;
    setup.errorLog =
        QStringLiteral("C:\\Users\\user\\AppData\\Roaming\\Teko\\Teko VPN\\xray\\xray-error.log");
    setup.geoFilesReady = false;
    return setup;
}

void BM_StartConfig(benchmark::State& state) {
    const VpnSession session = subscriptionSession(int(state.range(0)));
    const XrayTun tun(CorePlatform::tunSettings());
    const XrayEngineSetup setup = missingGeoSetup();
    qsizetype bytes = 0;
    for (auto _ : state) {
        const XrayConfig config = buildSessionConfig(session, tun, setup);
        benchmark::DoNotOptimize(XrayOutbound::pinGroups(config.tree, config.outbounds));
        const QByteArray utf8 = XrayConfigBuilder::toUtf8(config);
        bytes = utf8.size();
        benchmark::DoNotOptimize(utf8);
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_StartConfig)->Arg(1000)->Unit(benchmark::kMillisecond);

// The same bytes the way text from outside reaches them: written as text, read again by the
// engine, its log section replaced, geo rules stripped, written again.
void BM_StartConfig_ReadAgain(benchmark::State& state) {
    const VpnSession session = subscriptionSession(int(state.range(0)));
    const XrayTun tun(CorePlatform::tunSettings());
    const XrayEngineSetup setup = missingGeoSetup();
    for (auto _ : state) {
        const XrayConfig config = buildSessionConfig(session, tun);
        benchmark::DoNotOptimize(XrayOutbound::pinGroups(config.tree, config.outbounds));
        const QString text = XrayConfigBuilder::toText(config);
        benchmark::DoNotOptimize(XrayDesktopEngine::configFromText(text, setup));
    }
}
BENCHMARK(BM_StartConfig_ReadAgain)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
