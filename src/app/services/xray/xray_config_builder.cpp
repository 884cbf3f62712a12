/*
 * Turns servers, a routing profile and routing settings into the JSON configuration of the Xray
 * core, first as a tree and then, on request, as text. buildTree parses the server links into
 * outbounds and adds DNS, inbounds and rules; two or more servers also get a balancer with its
 * observatory and API. The shared state is _builtTags: it numbers the probe inbounds and their
 * rules and feeds the balancer's selector, so it has to be complete before those parts are made.
 * While the geo files are not ready, _keeps and _entries leave geo entries out of the DNS and rule
 * lists.
 */
#include "services/xray/xray_config_builder.h"

#include "config/build_settings.h"
#include "services/xray/geo_assets.h"
#include "services/xray/xray_outbound.h"
#include "utils/errors.h"
#include "utils/logger.h"
#include "utils/utf8.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace Qt::StringLiterals;
using Id = JsonTree::Id;
using RuleTarget = XrayConfigBuilder::RuleTarget;

Id stringList(JsonTree& tree, const QStringList& items) {
    const Id list = tree.array();
    for (const QString& item : items) {
        tree.append(list, tree.string(item));
    }
    return list;
}

// The index is the server's position in _builtTags. The probe inbound and its rule both build
// their tag here, which is what ties them together.
std::string probeTag(qsizetype index) {
    return XrayConfigBuilder::probeTagPrefix + std::to_string(index);
}

RuleTarget outboundTarget(const char* tag) {
    return {"outboundTag", QString::fromLatin1(tag)};
}

// The rule's matcher followed by the key of its target.
Id ruleTo(JsonTree& tree, Id rule, const RuleTarget& target) {
    // The key is "outboundTag" for one outbound or "balancerTag" for the balancer, so the same
    // matcher can lead to either. The rule is changed in place and its id returned for nesting
    // calls.
    tree.add(rule, target.key, QStringView(target.tag));
    return rule;
}

Id matcher(JsonTree& tree, const char* key, Id list) {
    const Id rule = tree.object();
    tree.add(rule, key, list);
    return rule;
}

Id literalList(JsonTree& tree, std::initializer_list<const char*> items) {
    const Id list = tree.array();
    for (const char* item : items) {
        tree.append(list, tree.string(item));
    }
    return list;
}

// These must follow the servers: Xray sends traffic that matches no rule to the first outbound in
// the list.
void addFixedOutbounds(JsonTree& tree, Id outbounds) {
    const Id sockopt = tree.object();
    // Makes direct connections resolve a domain to IPv4 when dialling, in line with the "UseIPv4"
    // query strategy set in _dns.
    tree.add(sockopt, "domainStrategy", "UseIPv4");
    const Id streamSettings = tree.object();
    tree.add(streamSettings, "sockopt", sockopt);
    const Id direct = tree.object();
    tree.add(direct, "tag", XrayConfigBuilder::directTag);
    tree.add(direct, "protocol", "freedom");
    tree.add(direct, "streamSettings", streamSettings);
    tree.append(outbounds, direct);

    const Id block = tree.object();
    tree.add(block, "tag", XrayConfigBuilder::blockTag);
    tree.add(block, "protocol", "blackhole");
    tree.append(outbounds, block);

    const Id dns = tree.object();
    tree.add(dns, "tag", XrayConfigBuilder::dnsTag);
    tree.add(dns, "protocol", "dns");
    tree.append(outbounds, dns);
}

Id tunInbound(JsonTree& tree, const XrayTun& tun) {
    const Id inbound = tun.inbound(tree);
    const Id sniffing = tree.object();
    tree.addBool(sniffing, "enabled", true);
    // Packets from a TUN interface carry only IP addresses. The domain rules can match them
    // because the name is read from the HTTP, TLS or QUIC start of the connection.
    tree.add(sniffing, "destOverride", literalList(tree, {"http", "tls", "quic"}));
    // The name found is used for routing only; the connection still goes to the address the
    // application chose.
    tree.addBool(sniffing, "routeOnly", true);
    tree.add(inbound, "sniffing", sniffing);
    return inbound;
}

// One local HTTP proxy per built server, on consecutive ports: the third server, index 2, listens
// on probePortBase + 2. Listening on loopback keeps it out of reach of other machines.
Id probeInbound(JsonTree& tree, qsizetype index) {
    const Id inbound = tree.object();
    tree.add(inbound, "tag", std::string_view(probeTag(index)));
    tree.add(inbound, "listen", "127.0.0.1");
    tree.addInt(inbound, "port", BuildSettings::probePortBase + int(index));
    tree.add(inbound, "protocol", "http");
    return inbound;
}

// Borrows the lists of the profile and a target local to _rules, so it must not outlive the loop
// pass that fills it.
struct RouteGroup {
    const QStringList* sites;
    const QStringList* ips;
    const RuleTarget* target;
};

} // namespace

// ---- XrayTun ----

Json XrayTun::inbound() const {
    JsonTree tree;
    return tree.toJson(inbound(tree));
}

JsonTree::Id XrayTun::inbound(JsonTree& tree) const {
    const Id settings = tree.object();
    tree.add(settings, "name", QStringView(name));
    tree.addInt(settings, "mtu", mtu);
    const std::pair<const char*, const QStringList*> lists[] = {
        {"gateway", &gateway},
        {"dns", &dns},
        {"autoSystemRoutingTable", &autoSystemRoutingTable},
        {"autoSystemWfpBlockLeak", &autoSystemWfpBlockLeak},
    };
    // An empty list leaves its key out altogether instead of writing an empty array.
    for (const auto& [key, list] : lists) {
        if (!list->isEmpty()) {
            tree.add(settings, key, stringList(tree, *list));
        }
    }
    const Id inbound = tree.object();
    tree.add(inbound, "tag", XrayConfigBuilder::tunInboundTag);
    tree.addInt(inbound, "port", 0);
    tree.add(inbound, "protocol", "tun");
    tree.add(inbound, "settings", settings);
    return inbound;
}

// ---- XrayConfigBuilder ----

XrayConfigBuilder::XrayConfigBuilder(std::optional<RoutingProfile> routingProfile,
                                     std::optional<QString> selectedId, QList<Profile> servers,
                                     RoutingSettings routing, XrayTun tun, XrayEngineSetup setup)
    : _servers(std::move(servers)), _selectedId(std::move(selectedId)),
      _routingProfile(std::move(routingProfile)), _routing(std::move(routing)),
      _logLevel(u"warning"_s), _tun(std::move(tun)), _setup(std::move(setup)),
      _metricsPort(BuildSettings::metricsPort), _apiPort(BuildSettings::apiPort) {}

Json XrayConfigBuilder::build() {
    const XrayConfig config = buildTree();
    return config.tree.toJson(config.root);
}

XrayConfig XrayConfigBuilder::buildTree() {
    // Starts afresh, so that a second build on the same object does not add the tags again.
    _builtTags.clear();
    XrayConfig config;
    JsonTree& tree = config.tree;
    // About 32 values and 800 bytes of text per server (outbound, probe inbound, rule, tags),
    // plus the routing lists.
    tree.reserve(4096 + size_t(_servers.size()) * 34, 32 * 1024 + size_t(_servers.size()) * 832);
    std::vector<Id> servers;
    servers.reserve(size_t(_servers.size()));
    for (const Profile& server : std::as_const(_servers)) {
        if (server.rawKey().isEmpty()) {
            continue;
        }
        // JsonTree::none for no outbound: a plain id, since GCC 12 takes an optional here for
        // one that may be used uninitialised.
        Id outbound = JsonTree::none;
        // Made only for the log: a subscription's servers are nearly all readable.
        auto unreadable = [&server] { return u"Сервер «"_s + server.name() + u"» не разобран"_s; };
        // One unreadable link must not cost the user the other servers. A link that throws leaves
        // outbound at none and is skipped below like an unsupported one.
        try {
            outbound =
                XrayOutbound::fromLink(tree, server.rawKey(), server.id()).value_or(JsonTree::none);
        } catch (const std::exception& error) {
            logVpnError(unreadable(), error);
        } catch (...) {
            logVpnError(unreadable());
        }
        if (outbound == JsonTree::none) {
            logVpnInfo(u"Сервер «"_s + server.name() +
                       u"» пропущен: протокол не поддерживается Xray"_s);
            continue;
        }
        // Both lists grow together, so up to the rotation below position i means the same server
        // in each; skipped servers take no position.
        servers.push_back(outbound);
        _builtTags.append(server.id());
    }
    if (_builtTags.isEmpty()) {
        throw StateError(u"Ни один сервер не удалось собрать для Xray"_s);
    }

    // A selection that names no built outbound is no selection: the balancer decides.
    const qsizetype selectedIndex = _selectedId ? _builtTags.indexOf(*_selectedId) : -1;
    // With no usable selection the first built server is the fallback.
    const QString fallbackTag = selectedIndex >= 0 ? _builtTags[selectedIndex] : _builtTags.first();
    const bool balanced = _builtTags.size() >= 2;
    // Moves the chosen server to the front and keeps the others in order: A, B, C, D with index 2
    // becomes C, A, B, D. _builtTags is not rotated, so the probe ports and rules keep their
    // numbering. Index 0 is already in front, and -1 means no selection.
    if (selectedIndex > 0) {
        std::rotate(servers.begin(), servers.begin() + selectedIndex,
                    servers.begin() + selectedIndex + 1);
    }
    config.outbounds = tree.array();
    for (const Id server : servers) {
        tree.append(config.outbounds, server);
    }
    addFixedOutbounds(tree, config.outbounds);

    // The ruDirect mode puts its built-in profile in place of the session's own. A null profile is
    // valid from here on and means no profile rules and everything proxied.
    const RoutingProfile* profile = _routing.mode() == RoutingMode::ruDirect
                                        ? &RoutingProfile::runetDirect()
                                        : (_routingProfile ? &*_routingProfile : nullptr);
    const RuleTarget defaultTarget = _defaultTarget(balanced, fallbackTag);

    config.root = tree.object();
    const Id root = config.root;
    const Id log = tree.object();
    tree.add(log, "loglevel", QStringView(_logLevel));
    // With an error log file set, the access log is switched off explicitly.
    if (_setup.errorLog) {
        tree.add(log, "error", QStringView(*_setup.errorLog));
        tree.add(log, "access", "none");
    }
    tree.add(root, "log", log);
    tree.add(root, "dns", _dns(tree, profile));

    const Id inbounds = tree.array();
    tree.append(inbounds, tunInbound(tree, _tun));
    for (qsizetype i = 0; i < _builtTags.size(); ++i) {
        tree.append(inbounds, probeInbound(tree, i));
    }
    tree.add(root, "inbounds", inbounds);
    tree.add(root, "outbounds", config.outbounds);

    const Id routing = tree.object();
    // IPIfNonMatch makes the core resolve a domain that no rule matched and go through the rules
    // again with its IP, so that IP rules can apply to it. AsIs matches the domain only as it
    // stands.
    tree.add(routing, "domainStrategy",
             profile && profile->resolvesForIpRules() ? "IPIfNonMatch" : "AsIs");
    tree.add(routing, "rules", _rules(tree, profile, defaultTarget));
    if (balanced) {
        const Id strategy = tree.object();
        tree.add(strategy, "type", "leastPing");
        // leastPing picks by the observatory's measurements, and fallbackTag serves while there is
        // no usable result. Xray reads selector entries as tag prefixes; only server ids are
        // listed, so the fixed outbounds stay out as long as no id begins one of their tags.
        const Id balancer = tree.object();
        tree.add(balancer, "tag", balancerTag);
        tree.add(balancer, "selector", stringList(tree, _builtTags));
        tree.add(balancer, "strategy", strategy);
        tree.add(balancer, "fallbackTag", QStringView(fallbackTag));
        tree.add(routing, "balancers", tree.arrayOf(balancer));
    }
    tree.add(root, "routing", routing);

    // The observatory probes the servers to supply the delays leastPing compares, so a single
    // server needs neither it nor the API.
    if (balanced) {
        const Id observatory = tree.object();
        tree.add(observatory, "subjectSelector", stringList(tree, _builtTags));
        tree.add(observatory, "probeURL",
                 QStringView(BuildSettings::value(BuildSettings::connectivityCheck)));
        tree.add(observatory, "probeInterval", "3m");
        // Probes the servers at the same time rather than one after another, which matters for a
        // long subscription.
        tree.addBool(observatory, "enableConcurrency", true);
        tree.add(root, "observatory", observatory);

        const Id api = tree.object();
        tree.add(api, "tag", apiTag);
        tree.add(api, "listen", std::string_view("127.0.0.1:" + std::to_string(_apiPort)));
        // RoutingService is the core's interface for inspecting and overriding a balancer's choice
        // while it runs. It listens on loopback only.
        tree.add(api, "services", literalList(tree, {"RoutingService"}));
        tree.add(root, "api", api);
    }

    // Traffic figures need all three parts: "stats" turns the counters on, the system policy makes
    // inbounds count both directions, and "metrics" serves the numbers on a loopback port.
    tree.add(root, "stats", tree.object());
    const Id system = tree.object();
    tree.addBool(system, "statsInboundUplink", true);
    tree.addBool(system, "statsInboundDownlink", true);
    const Id policy = tree.object();
    tree.add(policy, "system", system);
    tree.add(root, "policy", policy);
    const Id metrics = tree.object();
    tree.add(metrics, "listen", std::string_view("127.0.0.1:" + std::to_string(_metricsPort)));
    tree.add(root, "metrics", metrics);
    return config;
}

namespace {

// About a kilobyte per server (outbound, probe inbound and rule): one allocation for the whole
// text instead of a copy at every doubling.
QByteArray textRoom(size_t servers) {
    QByteArray out;
    // An estimate, not a limit: 100 servers reserve 16384 + 128000 = 144384 bytes, and a longer
    // text still grows the array.
    out.reserve(qsizetype(16 * 1024 + servers * 1280));
    return out;
}

} // namespace

QByteArray XrayConfigBuilder::toUtf8(const Json& config) {
    const auto outbounds = config.find("outbounds");
    // The count includes the fixed outbounds, which only makes the reservation slightly larger. A
    // configuration without an outbounds array gets the base amount.
    const size_t servers =
        outbounds != config.end() && outbounds->is_array() ? outbounds->size() : 0;
    QByteArray out = textRoom(servers);
    JsonTree::writeJson(out, config);
    return out;
}

QByteArray XrayConfigBuilder::toUtf8(const XrayConfig& config) {
    const size_t servers =
        config.outbounds == JsonTree::none ? 0 : config.tree.size(config.outbounds);
    QByteArray out = textRoom(servers);
    config.tree.write(out, config.root);
    return out;
}

QString XrayConfigBuilder::toText(const Json& config) {
    return QString::fromUtf8(toUtf8(config));
}

QString XrayConfigBuilder::toText(const XrayConfig& config) {
    return QString::fromUtf8(toUtf8(config));
}

RuleTarget XrayConfigBuilder::_defaultTarget(bool balanced, const QString& fallbackTag) const {
    // With two or more servers even a chosen one is reached through the balancer; the choice shows
    // only in fallbackTag and in the order of the outbounds.
    if (balanced) {
        return {"balancerTag", QString::fromLatin1(balancerTag)};
    }
    return {"outboundTag", fallbackTag};
}
std::optional<QString> XrayConfigBuilder::_domainEntry(const QString& text) {
    QString entry = text.trimmed();
    // Blank lines, "#" comments and "ext:" entries are dropped even when the geo files are ready.
    // The rest comes back trimmed: " domain:lan " gives "domain:lan".
    if (entry.isEmpty() || entry.startsWith(u'#') ||
        entry.startsWith("ext:"_L1, Qt::CaseInsensitive)) {
        return std::nullopt;
    }
    return entry;
}

bool XrayConfigBuilder::_keeps(QStringView entry) const {
    return _setup.geoFilesReady || !GeoAssets::isGeoEntry(entry);
}

// The built-in counterpart of _keeps for whole lists. It answers nothing when filtering removed
// every item, so that the caller leaves the rule out: {"geoip:private"} without geo files gives
// nothing, while the four local domain names are always kept.
std::optional<JsonTree::Id>
XrayConfigBuilder::_entries(JsonTree& tree, std::initializer_list<const char*> items) const {
    std::vector<const char*> kept;
    for (const char* item : items) {
        if (_setup.geoFilesReady || !GeoAssets::isGeoEntry(std::string_view(item))) {
            kept.push_back(item);
        }
    }
    if (kept.empty() && items.size() != 0) {
        return std::nullopt;
    }
    const Id list = tree.array();
    for (const char* item : kept) {
        tree.append(list, tree.string(item));
    }
    return list;
}

JsonTree::Id XrayConfigBuilder::_dns(JsonTree& tree, const RoutingProfile* profile) const {
    const Id servers = tree.array();
    QString remote = u"1.1.1.1"_s;
    if (profile && profile->remoteDns()) {
        const RoutingDns& dns = *profile->remoteDns();
        // A domain that is set and not empty takes precedence over the IP.
        remote = dns.domain() && !dns.domain()->isEmpty() ? *dns.domain() : dns.ip();
    }
    tree.append(servers, tree.string(remote));

    if (profile && profile->domesticDns()) {
        QStringList domains;
        for (const QString& site : profile->directSites()) {
            auto entry = _domainEntry(site);
            // "geoip:" entries stand for address ranges and have no place in a list of domains.
            if (entry && !entry->startsWith("geoip:"_L1) && _keeps(*entry)) {
                domains.append(std::move(*entry));
            }
        }
        // Without domains the domestic server would not be tied to the direct sites and would
        // serve as a general resolver, so it is left out.
        if (!domains.isEmpty()) {
            const RoutingDns& dns = *profile->domesticDns();
            const Id domestic = tree.object();
            tree.add(domestic, "address", QStringView(dns.isDoh() ? *dns.domain() : dns.ip()));
            tree.add(domestic, "domains", stringList(tree, domains));
            // Keeps the domestic server to its own domains: other names are not sent to it when
            // the remote server fails to answer.
            tree.addBool(domestic, "skipFallback", true);
            tree.append(servers, domestic);
        }
    }

    const Id dns = tree.object();
    tree.add(dns, "servers", servers);
    if (profile && !profile->hosts().isEmpty()) {
        const Id hosts = tree.object();
        for (const auto& [host, address] : profile->hosts()) {
            tree.set(hosts, Utf8::of(host), tree.string(address));
        }
        tree.add(dns, "hosts", hosts);
    }
    // The built-in DNS asks for IPv4 addresses only.
    tree.add(dns, "queryStrategy", "UseIPv4");
    return dns;
}

// The core takes the first rule that matches, so the order here is the priority: probes, DNS, the
// general switches, the profile's groups and last the catch-all. Moving a block changes which rule
// wins.
JsonTree::Id XrayConfigBuilder::_rules(JsonTree& tree, const RoutingProfile* profile,
                                       const RuleTarget& defaultTarget) const {
    const Id rules = tree.array();

    // Each probe inbound reaches exactly its own server, whatever the balancer chooses.
    for (qsizetype i = 0; i < _builtTags.size(); ++i) {
        const Id rule = tree.object();
        tree.add(rule, "inboundTag", tree.arrayOf(tree.string(std::string_view(probeTag(i)))));
        tree.add(rule, "outboundTag", QStringView(_builtTags[i]));
        tree.append(rules, rule);
    }

    // Plain DNS queries from the tunnel go to the dns outbound, and so to the servers of _dns. The
    // rule names the TUN inbound, so port 53 traffic from elsewhere passes on to the rules below.
    const Id dnsRule = tree.object();
    tree.add(dnsRule, "inboundTag", literalList(tree, {tunInboundTag}));
    tree.add(dnsRule, "port", "53");
    tree.add(dnsRule, "outboundTag", dnsTag);
    tree.append(rules, dnsRule);

    const RuleTarget direct = outboundTarget(directTag);
    const RuleTarget block = outboundTarget(blockTag);

    // Queries to the domestic resolver leave outside the tunnel. This stands before the profile's
    // groups, so none of them can send the resolver through a proxy.
    if (profile && profile->domesticDns() && _keeps(profile->domesticDns()->ip())) {
        const Id ip = tree.arrayOf(tree.string(profile->domesticDns()->ip()));
        tree.append(rules, ruleTo(tree, matcher(tree, "ip", ip), direct));
    }
    // QUIC runs over UDP 443, and browsers fall back to TCP when it is blocked. Standing above the
    // LAN and profile rules, this also holds for destinations they would send direct.
    if (_routing.blockQuic()) {
        const Id quic = tree.object();
        tree.add(quic, "network", "udp");
        tree.add(quic, "port", "443");
        tree.append(rules, ruleTo(tree, quic, block));
    }
    // Two rules, because all conditions within one rule have to match together: "ip" and "domain"
    // in the same rule would demand both. Without geo files only the domain rule is written.
    if (_routing.bypassLan()) {
        if (const auto lanIps = _entries(tree, {"geoip:private"})) {
            tree.append(rules, ruleTo(tree, matcher(tree, "ip", *lanIps), direct));
        }
        if (const auto lan = _entries(
                tree, {"domain:local", "domain:lan", "domain:home.arpa", "full:localhost"})) {
            tree.append(rules, ruleTo(tree, matcher(tree, "domain", *lan), direct));
        }
    }
    if (_routing.blockAds()) {
        // This list consists of a geo entry alone, so ad blocking has no rule while the geo files
        // are missing.
        if (const auto ads = _entries(tree, {"geosite:category-ads-all"})) {
            tree.append(rules, ruleTo(tree, matcher(tree, "domain", *ads), block));
        }
    }

    if (profile) {
        // The profile's own order decides between its groups: a site listed under both block and
        // direct is blocked when "block" comes first. Unknown names are skipped.
        for (const QString& name : profile->routeOrder()) {
            RouteGroup group;
            if (name == "block"_L1) {
                group = {&profile->blockSites(), &profile->blockIp(), &block};
            } else if (name == "proxy"_L1) {
                // Proxied entries share the target of the catch-all: the balancer, or the only
                // server.
                group = {&profile->proxySites(), &profile->proxyIp(), &defaultTarget};
            } else if (name == "direct"_L1) {
                group = {&profile->directSites(), &profile->directIp(), &direct};
            } else {
                continue;
            }
            const Id domains = tree.array();
            for (const QString& site : *group.sites) {
                if (auto entry = _domainEntry(site); entry && _keeps(*entry)) {
                    tree.append(domains, tree.string(*entry));
                }
            }
            // A group whose entries were all dropped writes no rule. Sites and IPs get separate
            // rules, so that matching either is enough.
            if (tree.size(domains) != 0) {
                tree.append(rules, ruleTo(tree, matcher(tree, "domain", domains), *group.target));
            }
            const Id ips = tree.array();
            for (const QString& ip : *group.ips) {
                if (!ip.trimmed().isEmpty() && _keeps(ip)) {
                    tree.append(ips, tree.string(ip));
                }
            }
            if (tree.size(ips) != 0) {
                tree.append(rules, ruleTo(tree, matcher(tree, "ip", ips), *group.target));
            }
        }
    }

    // Matches whatever is left. Without it the remaining traffic would go to the first outbound, a
    // server, even when the profile has globalProxy off and wants it direct.
    const Id last = tree.object();
    tree.add(last, "network", "tcp,udp");
    const bool proxied = !profile || profile->globalProxy();
    tree.append(rules, ruleTo(tree, last, proxied ? defaultTarget : direct));
    return rules;
}
