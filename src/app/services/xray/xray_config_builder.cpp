#include "services/xray/xray_config_builder.h"

#include "config/build_settings.h"
#include "services/xray/xray_outbound.h"
#include "utils/errors.h"
#include "utils/logger.h"

#include <algorithm>
#include <string>

namespace {

using namespace Qt::StringLiterals;

Json stringList(const QStringList& items) {
    Json list = Json::array();
    list.get_ref<Json::array_t&>().reserve(size_t(items.size()));
    for (const QString& item : items) {
        list.push_back(item);
    }
    return list;
}

std::string probeTag(qsizetype index) {
    return XrayConfigBuilder::probeTagPrefix + std::to_string(index);
}

Json outboundTarget(const char* tag) {
    Json target = Json::object();
    target["outboundTag"] = tag;
    return target;
}

// The rule's matcher followed by the keys of its target.
Json ruleTo(Json rule, const Json& target) {
    for (const auto& [key, value] : target.items()) {
        rule[key] = value;
    }
    return rule;
}

Json matcher(const char* key, Json list) {
    Json rule = Json::object();
    rule[key] = std::move(list);
    return rule;
}

Json fixedOutbounds() {
    Json sockopt = Json::object();
    sockopt["domainStrategy"] = "UseIPv4";
    Json streamSettings = Json::object();
    streamSettings["sockopt"] = std::move(sockopt);
    Json direct = Json::object();
    direct["tag"] = XrayConfigBuilder::directTag;
    direct["protocol"] = "freedom";
    direct["streamSettings"] = std::move(streamSettings);

    Json block = Json::object();
    block["tag"] = XrayConfigBuilder::blockTag;
    block["protocol"] = "blackhole";

    Json dns = Json::object();
    dns["tag"] = XrayConfigBuilder::dnsTag;
    dns["protocol"] = "dns";
    return Json::array({std::move(direct), std::move(block), std::move(dns)});
}

Json tunInbound(const XrayTun& tun) {
    Json inbound = tun.inbound();
    Json sniffing = Json::object();
    sniffing["enabled"] = true;
    sniffing["destOverride"] = Json::array({"http", "tls", "quic"});
    sniffing["routeOnly"] = true;
    inbound["sniffing"] = std::move(sniffing);
    return inbound;
}

Json probeInbound(qsizetype index) {
    Json inbound = Json::object();
    inbound["tag"] = probeTag(index);
    inbound["listen"] = "127.0.0.1";
    inbound["port"] = BuildSettings::probePortBase + int(index);
    inbound["protocol"] = "http";
    return inbound;
}

struct RouteGroup {
    const QStringList* sites;
    const QStringList* ips;
    Json target;
};

} // namespace

// ---- XrayTun ----

Json XrayTun::inbound() const {
    Json settings = Json::object();
    settings["name"] = name;
    settings["mtu"] = mtu;
    const std::pair<const char*, const QStringList*> lists[] = {
        {"gateway", &gateway},
        {"dns", &dns},
        {"autoSystemRoutingTable", &autoSystemRoutingTable},
        {"autoSystemWfpBlockLeak", &autoSystemWfpBlockLeak},
    };
    for (const auto& [key, list] : lists) {
        if (!list->isEmpty()) {
            settings[key] = stringList(*list);
        }
    }
    Json inbound = Json::object();
    inbound["tag"] = XrayConfigBuilder::tunInboundTag;
    inbound["port"] = 0;
    inbound["protocol"] = "tun";
    inbound["settings"] = std::move(settings);
    return inbound;
}

// ---- XrayConfigBuilder ----

XrayConfigBuilder::XrayConfigBuilder(std::optional<RoutingProfile> routingProfile,
                                     std::optional<QString> selectedId, QList<Profile> servers,
                                     RoutingSettings routing, XrayTun tun)
    : _servers(std::move(servers)),
      _selectedId(std::move(selectedId)),
      _routingProfile(std::move(routingProfile)),
      _routing(std::move(routing)),
      _logLevel(u"warning"_s),
      _tun(std::move(tun)),
      _metricsPort(BuildSettings::metricsPort),
      _apiPort(BuildSettings::apiPort) {}

Json XrayConfigBuilder::build() {
    _builtTags.clear();
    Json outbounds = Json::array();
    outbounds.get_ref<Json::array_t&>().reserve(size_t(_servers.size()) + 3);
    for (const Profile& server : _servers) {
        if (server.rawKey().isEmpty()) {
            continue;
        }
        std::optional<Json> outbound;
        const QString unreadable = u"Сервер «"_s + server.name() + u"» не разобран"_s;
        try {
            outbound = XrayOutbound::fromLink(server.rawKey(), server.id());
        } catch (const std::exception& error) {
            logVpnError(unreadable, error);
        } catch (...) {
            logVpnError(unreadable);
        }
        if (!outbound) {
            logVpnInfo(u"Сервер «"_s + server.name() + u"» пропущен: протокол не поддерживается Xray"_s);
            continue;
        }
        outbounds.push_back(std::move(*outbound));
        _builtTags.append(server.id());
    }
    if (_builtTags.isEmpty()) {
        throw StateError(u"Ни один сервер не удалось собрать для Xray"_s);
    }

    // A selection that names no built outbound is no selection: the balancer decides.
    const qsizetype selectedIndex = _selectedId ? _builtTags.indexOf(*_selectedId) : -1;
    const QString fallbackTag = selectedIndex >= 0 ? _builtTags[selectedIndex] : _builtTags.first();
    const bool balanced = _builtTags.size() >= 2;
    if (selectedIndex > 0) {
        auto& list = outbounds.get_ref<Json::array_t&>();
        std::rotate(list.begin(), list.begin() + selectedIndex, list.begin() + selectedIndex + 1);
    }
    for (Json& fixed : fixedOutbounds()) {
        outbounds.push_back(std::move(fixed));
    }

    const RoutingProfile* profile = _routing.mode() == RoutingMode::ruDirect
                                        ? &RoutingProfile::runetDirect()
                                        : (_routingProfile ? &*_routingProfile : nullptr);
    const Json defaultTarget = _defaultTarget(balanced, fallbackTag);

    Json config = Json::object();
    Json log = Json::object();
    log["loglevel"] = _logLevel;
    config["log"] = std::move(log);
    config["dns"] = _dns(profile);

    Json inbounds = Json::array();
    inbounds.get_ref<Json::array_t&>().reserve(size_t(_builtTags.size()) + 1);
    inbounds.push_back(tunInbound(_tun));
    for (qsizetype i = 0; i < _builtTags.size(); ++i) {
        inbounds.push_back(probeInbound(i));
    }
    config["inbounds"] = std::move(inbounds);
    config["outbounds"] = std::move(outbounds);

    Json routing = Json::object();
    routing["domainStrategy"] =
        profile && profile->resolvesForIpRules() ? "IPIfNonMatch" : "AsIs";
    routing["rules"] = _rules(profile, defaultTarget);
    if (balanced) {
        Json strategy = Json::object();
        strategy["type"] = "leastPing";
        Json balancer = Json::object();
        balancer["tag"] = balancerTag;
        balancer["selector"] = stringList(_builtTags);
        balancer["strategy"] = std::move(strategy);
        balancer["fallbackTag"] = fallbackTag;
        routing["balancers"] = Json::array({std::move(balancer)});
    }
    config["routing"] = std::move(routing);

    if (balanced) {
        Json observatory = Json::object();
        observatory["subjectSelector"] = stringList(_builtTags);
        observatory["probeURL"] = BuildSettings::value(BuildSettings::connectivityCheck);
        observatory["probeInterval"] = "3m";
        observatory["enableConcurrency"] = true;
        config["observatory"] = std::move(observatory);

        Json api = Json::object();
        api["tag"] = apiTag;
        api["listen"] = u"127.0.0.1:"_s + QString::number(_apiPort);
        api["services"] = Json::array({"RoutingService"});
        config["api"] = std::move(api);
    }

    config["stats"] = Json::object();
    Json system = Json::object();
    system["statsInboundUplink"] = true;
    system["statsInboundDownlink"] = true;
    Json policy = Json::object();
    policy["system"] = std::move(system);
    config["policy"] = std::move(policy);
    Json metrics = Json::object();
    metrics["listen"] = u"127.0.0.1:"_s + QString::number(_metricsPort);
    config["metrics"] = std::move(metrics);
    return config;
}

Json XrayConfigBuilder::_defaultTarget(bool balanced, const QString& fallbackTag) const {
    Json target = Json::object();
    if (balanced) {
        target["balancerTag"] = balancerTag;
    } else {
        target["outboundTag"] = fallbackTag;
    }
    return target;
}

std::optional<QString> XrayConfigBuilder::_domainEntry(const QString& text) {
    QString entry = text.trimmed();
    if (entry.isEmpty() || entry.startsWith(u'#') ||
        entry.startsWith("ext:"_L1, Qt::CaseInsensitive)) {
        return std::nullopt;
    }
    return entry;
}

Json XrayConfigBuilder::_dns(const RoutingProfile* profile) const {
    Json servers = Json::array();
    QString remote = u"1.1.1.1"_s;
    if (profile && profile->remoteDns()) {
        const RoutingDns& dns = *profile->remoteDns();
        remote = dns.domain() && !dns.domain()->isEmpty() ? *dns.domain() : dns.ip();
    }
    servers.push_back(remote);

    if (profile && profile->domesticDns()) {
        QStringList domains;
        for (const QString& site : profile->directSites()) {
            auto entry = _domainEntry(site);
            if (entry && !entry->startsWith("geoip:"_L1)) {
                domains.append(std::move(*entry));
            }
        }
        if (!domains.isEmpty()) {
            const RoutingDns& dns = *profile->domesticDns();
            Json domestic = Json::object();
            domestic["address"] = dns.isDoh() ? *dns.domain() : dns.ip();
            domestic["domains"] = stringList(domains);
            domestic["skipFallback"] = true;
            servers.push_back(std::move(domestic));
        }
    }

    Json dns = Json::object();
    dns["servers"] = std::move(servers);
    if (profile && !profile->hosts().isEmpty()) {
        Json hosts = Json::object();
        for (const auto& [host, address] : profile->hosts()) {
            hosts[host.toStdString()] = address;
        }
        dns["hosts"] = std::move(hosts);
    }
    dns["queryStrategy"] = "UseIPv4";
    return dns;
}

Json XrayConfigBuilder::_rules(const RoutingProfile* profile, const Json& defaultTarget) const {
    Json rules = Json::array();
    auto& list = rules.get_ref<Json::array_t&>();
    list.reserve(size_t(_builtTags.size()) + 16);

    // Each probe inbound reaches exactly its own server, whatever the balancer chooses.
    for (qsizetype i = 0; i < _builtTags.size(); ++i) {
        Json rule = Json::object();
        rule["inboundTag"] = Json::array({probeTag(i)});
        rule["outboundTag"] = _builtTags[i];
        list.push_back(std::move(rule));
    }

    Json dnsRule = Json::object();
    dnsRule["inboundTag"] = Json::array({tunInboundTag});
    dnsRule["port"] = "53";
    dnsRule["outboundTag"] = dnsTag;
    list.push_back(std::move(dnsRule));

    const Json direct = outboundTarget(directTag);
    const Json block = outboundTarget(blockTag);

    if (profile && profile->domesticDns()) {
        list.push_back(ruleTo(matcher("ip", Json::array({profile->domesticDns()->ip()})), direct));
    }
    if (_routing.blockQuic()) {
        Json quic = Json::object();
        quic["network"] = "udp";
        quic["port"] = "443";
        list.push_back(ruleTo(std::move(quic), block));
    }
    if (_routing.bypassLan()) {
        list.push_back(ruleTo(matcher("ip", Json::array({"geoip:private"})), direct));
        list.push_back(ruleTo(
            matcher("domain", Json::array({"domain:local", "domain:lan", "domain:home.arpa",
                                           "full:localhost"})),
            direct));
    }
    if (_routing.blockAds()) {
        list.push_back(ruleTo(matcher("domain", Json::array({"geosite:category-ads-all"})), block));
    }

    if (profile) {
        for (const QString& name : profile->routeOrder()) {
            RouteGroup group;
            if (name == "block"_L1) {
                group = {&profile->blockSites(), &profile->blockIp(), block};
            } else if (name == "proxy"_L1) {
                group = {&profile->proxySites(), &profile->proxyIp(), defaultTarget};
            } else if (name == "direct"_L1) {
                group = {&profile->directSites(), &profile->directIp(), direct};
            } else {
                continue;
            }
            Json domains = Json::array();
            for (const QString& site : *group.sites) {
                if (auto entry = _domainEntry(site)) {
                    domains.push_back(*entry);
                }
            }
            if (!domains.empty()) {
                list.push_back(ruleTo(matcher("domain", std::move(domains)), group.target));
            }
            Json ips = Json::array();
            for (const QString& ip : *group.ips) {
                if (!ip.trimmed().isEmpty()) {
                    ips.push_back(ip);
                }
            }
            if (!ips.empty()) {
                list.push_back(ruleTo(matcher("ip", std::move(ips)), group.target));
            }
        }
    }

    Json last = Json::object();
    last["network"] = "tcp,udp";
    const bool proxied = !profile || profile->globalProxy();
    list.push_back(ruleTo(std::move(last), proxied ? defaultTarget : direct));
    return rules;
}
