#include "services/xray/xray_config_builder.h"

#include "config/build_settings.h"
#include "services/xray/xray_outbound.h"
#include "utils/errors.h"
#include "utils/logger.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cstdint>
#include <string>

namespace {

using namespace Qt::StringLiterals;

// An object with room for its keys. The object's key list is a vector of pairs with a const
// key, which cannot be moved: every time it grows, the values already in it are deep-copied.
// Reserving up front keeps building a large configuration linear.
Json jsonObject(size_t keys) {
    Json object = Json::object();
    object.get_ref<Json::object_t&>().reserve(keys);
    return object;
}

Json stringList(const QStringList& items) {
    Json list = Json::array();
    list.get_ref<Json::array_t&>().reserve(size_t(items.size()));
    for (const QString& item : items) {
        list.push_back(xrayUtf8(item));
    }
    return list;
}

std::string probeTag(qsizetype index) {
    return XrayConfigBuilder::probeTagPrefix + std::to_string(index);
}

Json outboundTarget(const char* tag) {
    Json target = jsonObject(1);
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
    Json rule = jsonObject(3);
    rule[key] = std::move(list);
    return rule;
}

Json fixedOutbounds() {
    Json sockopt = jsonObject(1);
    sockopt["domainStrategy"] = "UseIPv4";
    Json streamSettings = jsonObject(1);
    streamSettings["sockopt"] = std::move(sockopt);
    Json direct = jsonObject(3);
    direct["tag"] = XrayConfigBuilder::directTag;
    direct["protocol"] = "freedom";
    direct["streamSettings"] = std::move(streamSettings);

    Json block = jsonObject(2);
    block["tag"] = XrayConfigBuilder::blockTag;
    block["protocol"] = "blackhole";

    Json dns = jsonObject(2);
    dns["tag"] = XrayConfigBuilder::dnsTag;
    dns["protocol"] = "dns";
    return Json::array({std::move(direct), std::move(block), std::move(dns)});
}

Json tunInbound(const XrayTun& tun) {
    Json inbound = tun.inbound();
    Json sniffing = jsonObject(3);
    sniffing["enabled"] = true;
    sniffing["destOverride"] = Json::array({"http", "tls", "quic"});
    sniffing["routeOnly"] = true;
    inbound["sniffing"] = std::move(sniffing);
    return inbound;
}

Json probeInbound(qsizetype index) {
    Json inbound = jsonObject(5);
    inbound["tag"] = probeTag(index);
    inbound["listen"] = "127.0.0.1";
    inbound["port"] = BuildSettings::probePortBase + int(index);
    inbound["protocol"] = "http";
    return inbound;
}

// ---- compact text ----

// The length of the valid UTF-8 sequence at `p`, or 0 (overlong forms, surrogates and values
// above U+10FFFF are invalid, as for the JSON library).
size_t utf8SequenceLength(const unsigned char* p, const unsigned char* end) {
    const unsigned char lead = p[0];
    auto continuation = [&](size_t i) { return p + i < end && (p[i] & 0xC0) == 0x80; };
    if (lead >= 0xC2 && lead <= 0xDF) {
        return continuation(1) ? 2 : 0;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!continuation(1) || !continuation(2)) {
            return 0;
        }
        if ((lead == 0xE0 && p[1] < 0xA0) || (lead == 0xED && p[1] > 0x9F)) {
            return 0;
        }
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!continuation(1) || !continuation(2) || !continuation(3)) {
            return 0;
        }
        if ((lead == 0xF0 && p[1] < 0x90) || (lead == 0xF4 && p[1] > 0x8F)) {
            return 0;
        }
        return 4;
    }
    return 0;
}

// Whether any of eight bytes needs more than copying: a control character, '"', '\\' or a
// byte of a multi-byte character (the usual "has a byte below n" word tricks).
bool wordNeedsCare(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    const std::uint64_t quote = word ^ (ones * '"');
    const std::uint64_t backslash = word ^ (ones * '\\');
    const std::uint64_t special = (word - ones * 0x20) | (quote - ones) | (backslash - ones);
    return ((special & ~word) | word) & highs;
}

void writeString(std::string& out, const std::string& text) {
    const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = begin + text.size();
    const size_t start = out.size();
    out.push_back('"');
    const unsigned char* run = begin;
    for (const unsigned char* p = begin; p < end;) {
        // Plain text goes eight bytes at a time.
        std::uint64_t word;
        if (end - p >= 8 && (std::memcpy(&word, p, 8), !wordNeedsCare(word))) {
            p += 8;
            continue;
        }
        const unsigned char c = *p;
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            ++p;
            continue;
        }
        if (c >= 0x80) {
            const size_t length = utf8SequenceLength(p, end);
            if (length == 0) {
                // Not UTF-8: the library's own writer replaces what it cannot encode.
                out.resize(start);
                out += Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
                return;
            }
            p += length;
            continue;
        }
        out.append(reinterpret_cast<const char*>(run), size_t(p - run));
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default: {
            static constexpr char hex[] = "0123456789abcdef";
            const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            out.append(escape, sizeof escape);
        }
        }
        run = ++p;
    }
    out.append(reinterpret_cast<const char*>(run), size_t(end - run));
    out.push_back('"');
}

template <typename Integer>
void writeInteger(std::string& out, Integer value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void writeValue(std::string& out, const Json& value) {
    switch (value.type()) {
    case Json::value_t::object: {
        out.push_back('{');
        bool first = true;
        for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) {
            if (!first) {
                out.push_back(',');
            }
            first = false;
            writeString(out, key);
            out.push_back(':');
            writeValue(out, member);
        }
        out.push_back('}');
        return;
    }
    case Json::value_t::array: {
        out.push_back('[');
        bool first = true;
        for (const Json& element : value.get_ref<const Json::array_t&>()) {
            if (!first) {
                out.push_back(',');
            }
            first = false;
            writeValue(out, element);
        }
        out.push_back(']');
        return;
    }
    case Json::value_t::string:
        writeString(out, value.get_ref<const std::string&>());
        return;
    case Json::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        return;
    case Json::value_t::number_integer:
        writeInteger(out, value.get<std::int64_t>());
        return;
    case Json::value_t::number_unsigned:
        writeInteger(out, value.get<std::uint64_t>());
        return;
    default:
        // null, floating-point numbers (rare here, and with subtle formatting), the rest.
        out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
        return;
    }
}

struct RouteGroup {
    const QStringList* sites;
    const QStringList* ips;
    Json target;
};

} // namespace

// ---- XrayTun ----

Json XrayTun::inbound() const {
    Json settings = jsonObject(6);
    settings["name"] = xrayUtf8(name);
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
    Json inbound = jsonObject(4);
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
    for (const Profile& server : std::as_const(_servers)) {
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

    Json config = jsonObject(10);
    Json log = jsonObject(1);
    log["loglevel"] = xrayUtf8(_logLevel);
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

    Json routing = jsonObject(3);
    routing["domainStrategy"] =
        profile && profile->resolvesForIpRules() ? "IPIfNonMatch" : "AsIs";
    routing["rules"] = _rules(profile, defaultTarget);
    if (balanced) {
        Json strategy = jsonObject(1);
        strategy["type"] = "leastPing";
        Json balancer = jsonObject(4);
        balancer["tag"] = balancerTag;
        balancer["selector"] = stringList(_builtTags);
        balancer["strategy"] = std::move(strategy);
        balancer["fallbackTag"] = xrayUtf8(fallbackTag);
        routing["balancers"] = Json::array({std::move(balancer)});
    }
    config["routing"] = std::move(routing);

    if (balanced) {
        Json observatory = jsonObject(4);
        observatory["subjectSelector"] = stringList(_builtTags);
        observatory["probeURL"] = xrayUtf8(BuildSettings::value(BuildSettings::connectivityCheck));
        observatory["probeInterval"] = "3m";
        observatory["enableConcurrency"] = true;
        config["observatory"] = std::move(observatory);

        Json api = jsonObject(3);
        api["tag"] = apiTag;
        api["listen"] = "127.0.0.1:" + std::to_string(_apiPort);
        api["services"] = Json::array({"RoutingService"});
        config["api"] = std::move(api);
    }

    config["stats"] = jsonObject(0);
    Json system = jsonObject(2);
    system["statsInboundUplink"] = true;
    system["statsInboundDownlink"] = true;
    Json policy = jsonObject(1);
    policy["system"] = std::move(system);
    config["policy"] = std::move(policy);
    Json metrics = jsonObject(1);
    metrics["listen"] = "127.0.0.1:" + std::to_string(_metricsPort);
    config["metrics"] = std::move(metrics);
    return config;
}

QString XrayConfigBuilder::toText(const Json& config) {
    std::string out;
    // About a kilobyte per server (outbound, probe inbound and rule): one allocation for the
    // whole text instead of a copy at every doubling.
    const auto outbounds = config.find("outbounds");
    const size_t servers = outbounds != config.end() && outbounds->is_array() ? outbounds->size() : 0;
    out.reserve(16 * 1024 + servers * 1280);
    writeValue(out, config);
    return QString::fromStdString(out);
}

Json XrayConfigBuilder::_defaultTarget(bool balanced, const QString& fallbackTag) const {
    Json target = jsonObject(1);
    if (balanced) {
        target["balancerTag"] = balancerTag;
    } else {
        target["outboundTag"] = xrayUtf8(fallbackTag);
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
    servers.push_back(xrayUtf8(remote));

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
            Json domestic = jsonObject(3);
            domestic["address"] = xrayUtf8(dns.isDoh() ? *dns.domain() : dns.ip());
            domestic["domains"] = stringList(domains);
            domestic["skipFallback"] = true;
            servers.push_back(std::move(domestic));
        }
    }

    Json dns = jsonObject(3);
    dns["servers"] = std::move(servers);
    if (profile && !profile->hosts().isEmpty()) {
        Json hosts = jsonObject(8);
        for (const auto& [host, address] : profile->hosts()) {
            hosts[xrayUtf8(host)] = xrayUtf8(address);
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
        Json rule = jsonObject(2);
        rule["inboundTag"] = Json::array({probeTag(i)});
        rule["outboundTag"] = xrayUtf8(_builtTags[i]);
        list.push_back(std::move(rule));
    }

    Json dnsRule = jsonObject(3);
    dnsRule["inboundTag"] = Json::array({tunInboundTag});
    dnsRule["port"] = "53";
    dnsRule["outboundTag"] = dnsTag;
    list.push_back(std::move(dnsRule));

    const Json direct = outboundTarget(directTag);
    const Json block = outboundTarget(blockTag);

    if (profile && profile->domesticDns()) {
        list.push_back(ruleTo(matcher("ip", Json::array({xrayUtf8(profile->domesticDns()->ip())})), direct));
    }
    if (_routing.blockQuic()) {
        Json quic = jsonObject(3);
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
                    domains.push_back(xrayUtf8(*entry));
                }
            }
            if (!domains.empty()) {
                list.push_back(ruleTo(matcher("domain", std::move(domains)), group.target));
            }
            Json ips = Json::array();
            for (const QString& ip : *group.ips) {
                if (!ip.trimmed().isEmpty()) {
                    ips.push_back(xrayUtf8(ip));
                }
            }
            if (!ips.empty()) {
                list.push_back(ruleTo(matcher("ip", std::move(ips)), group.target));
            }
        }
    }

    Json last = jsonObject(2);
    last["network"] = "tcp,udp";
    const bool proxied = !profile || profile->globalProxy();
    list.push_back(ruleTo(std::move(last), proxied ? defaultTarget : direct));
    return rules;
}
