#include "services/xray/xray_outbound.h"

#include "features/profiles/link_uri.h"
#include "features/subscriptions/subscription_headers.h"
#include "utils/errors.h"
#include "utils/logger.h"

#include <QCoroSignal>
#include <QHash>
#include <QHostAddress>
#include <QHostInfo>
#include <QObject>
#include <QStringDecoder>
#include <QTimer>

#include <memory>
#include <vector>

namespace {

using namespace Qt::StringLiterals;

// JSON from a link ("fm", "extra") is nested no deeper than this; deeper values are ignored.
// Serialising and copying JSON recurse, so an absurdly deep value from a provider would
// otherwise overflow the stack when the configuration is written.
constexpr int maxLinkJsonDepth = 64;

[[noreturn]] void throwBadUrl() {
    throw Failure(u"ссылка не разбирается как URL"_s);
}

int hexValue(char16_t u) {
    if (u >= '0' && u <= '9') {
        return u - '0';
    }
    if (u >= 'a' && u <= 'f') {
        return u - 'a' + 10;
    }
    if (u >= 'A' && u <= 'F') {
        return u - 'A' + 10;
    }
    return -1;
}

// Percent-decoding that refuses what it cannot decode: a "%" without two hexadecimal digits
// after it, or escaped bytes that are not UTF-8. The lenient decoding of the profile reader
// would keep such text literally and hand the core a wrong credential instead.
QString decodeStrict(QStringView text) {
    qsizetype percent = text.indexOf(u'%');
    if (percent < 0) {
        return text.toString();
    }
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype plainStart = 0;
    while (percent >= 0) {
        bytes.append(text.mid(plainStart, percent - plainStart).toUtf8());
        if (percent + 2 >= text.size()) {
            throw Failure(u"неверная %-последовательность"_s);
        }
        const int high = hexValue(text[percent + 1].unicode());
        const int low = hexValue(text[percent + 2].unicode());
        if (high < 0 || low < 0) {
            throw Failure(u"неверная %-последовательность"_s);
        }
        bytes.append(char(high * 16 + low));
        plainStart = percent + 3;
        percent = text.indexOf(u'%', plainStart);
    }
    bytes.append(text.mid(plainStart).toUtf8());
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError()) {
        throw Failure(u"%-последовательность не в UTF-8"_s);
    }
    return decoded;
}

// The user info and the query of a link as written, cut where the URL reader cuts them:
// the fragment at the first "#", the authority at the first "/" or "?", the user info
// before the authority's "@".
struct RawLinkParts {
    QStringView userInfo;
    QStringView query;
};

RawLinkParts splitRaw(QStringView link) {
    RawLinkParts parts;
    const qsizetype schemeEnd = link.indexOf(u"://");
    QStringView rest = schemeEnd < 0 ? link : link.mid(schemeEnd + 3);
    if (const qsizetype hash = rest.indexOf(u'#'); hash >= 0) {
        rest = rest.left(hash);
    }
    qsizetype authorityEnd = rest.size();
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (rest[i] == u'/' || rest[i] == u'?') {
            authorityEnd = i;
            break;
        }
    }
    const QStringView authority = rest.left(authorityEnd);
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0) {
        parts.userInfo = authority.left(at);
    }
    if (const qsizetype question = rest.indexOf(u'?'); question >= 0) {
        parts.query = rest.mid(question + 1);
    }
    return parts;
}

LinkUri parseUrlOrThrow(QStringView link) {
    auto uri = LinkUri::parse(link);
    if (!uri) {
        throwBadUrl();
    }
    return std::move(*uri);
}

Json stringList(const QStringList& items) {
    Json list = Json::array();
    for (const QString& item : items) {
        list.push_back(item);
    }
    return list;
}

// A JSON object written into a link; nothing when the text is empty, not JSON, not an
// object, or nested too deeply.
std::optional<Json> parseLinkJsonObject(const QString& text) {
    if (text.isEmpty()) {
        return std::nullopt;
    }
    bool tooDeep = false;
    const std::string utf8 = text.toStdString();
    Json value = Json::parse(
        utf8,
        [&tooDeep](int depth, Json::parse_event_t, Json&) {
            if (depth > maxLinkJsonDepth) {
                tooDeep = true;
                return false;
            }
            return true;
        },
        false);
    if (tooDeep || !value.is_object()) {
        return std::nullopt;
    }
    return value;
}

QString transportName(const XrayLinkQuery& query) {
    // An empty "type" names no transport, like a missing one; the core refuses an empty name.
    QString network = query.text("type"_L1).toLower();
    if (network.isEmpty() || network == "tcp"_L1) {
        return u"raw"_s;
    }
    if (network == "splithttp"_L1 || network == "http"_L1 || network == "h2"_L1) {
        return u"xhttp"_s;
    }
    return network;
}

// "sni", else "peer" (only when "sni" is absent), else "".
QString serverNameOf(const XrayLinkQuery& query) {
    if (const QString* sni = query.find("sni"_L1)) {
        return *sni;
    }
    return query.text("peer"_L1);
}

Json realitySettings(const XrayLinkQuery& query) {
    Json reality = Json::object();
    reality["serverName"] = serverNameOf(query);
    const QString fingerprint = query.text("fp"_L1);
    reality["fingerprint"] = fingerprint.isEmpty() ? u"chrome"_s : fingerprint;
    reality["publicKey"] = query.text("pbk"_L1);
    reality["shortId"] = query.text("sid"_L1);
    if (const QString spiderX = query.text("spx"_L1); !spiderX.isEmpty()) {
        reality["spiderX"] = spiderX;
    }
    if (const QString verify = query.text("pqv"_L1); !verify.isEmpty()) {
        reality["mldsa65Verify"] = verify;
    }
    return reality;
}

Json tlsSettings(const XrayLinkQuery& query, const QString& host) {
    Json tls = Json::object();
    const QString serverName = serverNameOf(query);
    tls["serverName"] = serverName.isEmpty() ? host : serverName;
    if (const QString fingerprint = query.text("fp"_L1); !fingerprint.isEmpty()) {
        tls["fingerprint"] = fingerprint;
    }
    if (const QString alpn = query.text("alpn"_L1); !alpn.isEmpty()) {
        tls["alpn"] = stringList(alpn.split(u','));
    }
    tls["allowInsecure"] = XrayOutbound::truthy(query.find("allowInsecure"_L1)) ||
                           XrayOutbound::truthy(query.find("insecure"_L1));
    return tls;
}

Json pathHostSettings(const XrayLinkQuery& query) {
    Json settings = Json::object();
    if (const QString path = query.text("path"_L1); !path.isEmpty()) {
        settings["path"] = path;
    }
    if (const QString host = query.text("host"_L1); !host.isEmpty()) {
        settings["host"] = host;
    }
    return settings;
}

Json grpcSettings(const XrayLinkQuery& query) {
    Json grpc = Json::object();
    const QString* serviceName = query.find("serviceName"_L1);
    if (!serviceName) {
        serviceName = query.find("service_name"_L1);
    }
    if (!serviceName) {
        serviceName = query.find("path"_L1);
    }
    grpc["serviceName"] = serviceName ? *serviceName : QString();
    if (const QString authority = query.text("authority"_L1); !authority.isEmpty()) {
        grpc["authority"] = authority;
    }
    if (query.text("mode"_L1) == "multi"_L1) {
        grpc["multiMode"] = true;
    }
    return grpc;
}

Json xhttpSettings(const XrayLinkQuery& query) {
    Json xhttp = Json::object();
    const QString path = query.text("path"_L1);
    xhttp["path"] = path.isEmpty() ? u"/"_s : path;
    if (const QString host = query.text("host"_L1); !host.isEmpty()) {
        xhttp["host"] = host;
    }
    if (const QString mode = query.text("mode"_L1); !mode.isEmpty()) {
        xhttp["mode"] = mode;
    }
    if (auto extra = parseLinkJsonObject(query.text("extra"_L1))) {
        xhttp["extra"] = std::move(*extra);
    }
    return xhttp;
}

Json rawHttpSettings(const XrayLinkQuery& query) {
    Json request = Json::object();
    if (const QString path = query.text("path"_L1); !path.isEmpty()) {
        request["path"] = Json::array({path});
    }
    if (const QString host = query.text("host"_L1); !host.isEmpty()) {
        Json headers = Json::object();
        headers["Host"] = Json::array({host});
        request["headers"] = std::move(headers);
    }
    Json header = Json::object();
    header["type"] = "http";
    header["request"] = std::move(request);
    Json raw = Json::object();
    raw["header"] = std::move(header);
    return raw;
}

Json stream(const XrayLinkQuery& query, const QString& host) {
    Json settings = Json::object();
    const QString network = transportName(query);
    settings["network"] = network;

    const QString* securityValue = query.find("security"_L1);
    const QString security = securityValue ? securityValue->toLower() : u"none"_s;
    if (security == "reality"_L1) {
        settings["security"] = "reality";
        settings["realitySettings"] = realitySettings(query);
    } else if (security == "tls"_L1) {
        settings["security"] = "tls";
        settings["tlsSettings"] = tlsSettings(query, host);
    }

    if (network == "ws"_L1) {
        settings["wsSettings"] = pathHostSettings(query);
    } else if (network == "httpupgrade"_L1) {
        settings["httpupgradeSettings"] = pathHostSettings(query);
    } else if (network == "grpc"_L1) {
        settings["grpcSettings"] = grpcSettings(query);
    } else if (network == "xhttp"_L1) {
        settings["xhttpSettings"] = xhttpSettings(query);
    } else if (network == "raw"_L1 && query.text("headerType"_L1) == "http"_L1) {
        settings["rawSettings"] = rawHttpSettings(query);
    }
    return settings;
}

Json outboundHead(const QString& tag, const char* protocol) {
    Json outbound = Json::object();
    outbound["tag"] = tag;
    outbound["protocol"] = protocol;
    return outbound;
}

Json serverEndpoint(const QString& address, int port) {
    Json server = Json::object();
    server["address"] = address;
    server["port"] = port;
    return server;
}

int portOrDefault(const LinkUri& uri) {
    return uri.port < 0 ? 443 : uri.port;
}

Json vless(QStringView link, const QString& tag) {
    const LinkUri uri = parseUrlOrThrow(link);
    const RawLinkParts raw = splitRaw(link);
    const XrayLinkQuery query = XrayLinkQuery::parse(raw.query);

    Json user = Json::object();
    user["id"] = decodeStrict(raw.userInfo);
    const QString encryption = query.text("encryption"_L1);
    user["encryption"] = encryption.isEmpty() ? u"none"_s : encryption;
    if (const QString flow = query.text("flow"_L1); !flow.isEmpty()) {
        user["flow"] = flow;
    }
    Json server = serverEndpoint(uri.host, portOrDefault(uri));
    server["users"] = Json::array({std::move(user)});

    Json outbound = outboundHead(tag, "vless");
    Json settings = Json::object();
    settings["vnext"] = Json::array({std::move(server)});
    outbound["settings"] = std::move(settings);
    outbound["streamSettings"] = stream(query, uri.host);
    return outbound;
}

Json trojan(QStringView link, const QString& tag) {
    const LinkUri uri = parseUrlOrThrow(link);
    const RawLinkParts raw = splitRaw(link);
    XrayLinkQuery query = XrayLinkQuery::parse(raw.query);
    // A trojan server always speaks TLS unless the link says otherwise.
    if (!query.contains("security"_L1)) {
        query.set(u"security"_s, u"tls"_s);
    }

    Json server = serverEndpoint(uri.host, portOrDefault(uri));
    server["password"] = decodeStrict(raw.userInfo);

    Json outbound = outboundHead(tag, "trojan");
    Json settings = Json::object();
    settings["servers"] = Json::array({std::move(server)});
    outbound["settings"] = std::move(settings);
    outbound["streamSettings"] = stream(query, uri.host);
    return outbound;
}

Json hysteria2(QStringView link, const QString& tag) {
    const LinkUri uri = parseUrlOrThrow(link);
    const RawLinkParts raw = splitRaw(link);
    const XrayLinkQuery query = XrayLinkQuery::parse(raw.query);

    Json settings = Json::object();
    settings["version"] = 2;
    settings["address"] = uri.host;
    settings["port"] = portOrDefault(uri);

    Json hysteria = Json::object();
    hysteria["version"] = 2;
    hysteria["auth"] = decodeStrict(raw.userInfo);

    Json tls = Json::object();
    const QString* sni = query.find("sni"_L1);
    tls["serverName"] = sni ? *sni : uri.host;
    // An empty list would offer the server an empty protocol name, which TLS forbids.
    const QString alpn = query.text("alpn"_L1);
    tls["alpn"] = stringList((alpn.isEmpty() ? u"h3"_s : alpn).split(u','));
    tls["allowInsecure"] = XrayOutbound::truthy(query.find("insecure"_L1)) ||
                           XrayOutbound::truthy(query.find("allowInsecure"_L1));

    Json streamSettings = Json::object();
    streamSettings["network"] = "hysteria";
    streamSettings["hysteriaSettings"] = std::move(hysteria);
    streamSettings["security"] = "tls";
    streamSettings["tlsSettings"] = std::move(tls);
    if (auto mask = XrayOutbound::finalmaskFromLink(query)) {
        streamSettings["finalmask"] = std::move(*mask);
    }

    Json outbound = outboundHead(tag, "hysteria");
    outbound["settings"] = std::move(settings);
    outbound["streamSettings"] = std::move(streamSettings);
    return outbound;
}

// The text form of a vmess field: strings as they are, numbers in decimal, booleans as
// words; anything else (missing, null, lists, objects) is "".
QString vmessText(const Json& body, const char* key) {
    const auto it = body.find(key);
    if (it == body.end()) {
        return {};
    }
    if (it->is_string()) {
        return QString::fromStdString(it->get_ref<const std::string&>());
    }
    if (it->is_number() || it->is_boolean()) {
        return QString::fromStdString(dumpCompactUtf8(*it));
    }
    return {};
}

std::optional<Json> vmess(QStringView link, const QString& tag) {
    const auto decoded = SubscriptionHeaders::decodeBase64(link.mid(8).toString());
    if (!decoded) {
        return std::nullopt;
    }
    const QByteArray bytes = decoded->toUtf8();
    const Json body = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (!body.is_object()) {
        return std::nullopt;
    }
    const QString address = vmessText(body, "add");
    bool portOk = false;
    int port = vmessText(body, "port").toInt(&portOk);
    if (!portOk) {
        port = 0;
    }
    if (address.isEmpty() || port <= 0) {
        return std::nullopt;
    }

    // Only the transport fields a vmess body shares with the other links are read: no header
    // type, no insecure flag, no Reality.
    XrayLinkQuery query;
    const QString network = vmessText(body, "net");
    query.set(u"type"_s, network.isEmpty() ? u"tcp"_s : network);
    query.set(u"security"_s, vmessText(body, "tls") == "tls"_L1 ? u"tls"_s : u"none"_s);
    for (const char* key : {"sni", "host", "path", "fp", "alpn", "serviceName"}) {
        if (QString value = vmessText(body, key); !value.isEmpty()) {
            query.set(QString::fromLatin1(key), value);
        }
    }

    Json user = Json::object();
    user["id"] = vmessText(body, "id");
    const QString security = vmessText(body, "scy");
    user["security"] = security.isEmpty() ? u"auto"_s : security;
    Json server = serverEndpoint(address, port);
    server["users"] = Json::array({std::move(user)});

    Json outbound = outboundHead(tag, "vmess");
    Json settings = Json::object();
    settings["vnext"] = Json::array({std::move(server)});
    outbound["settings"] = std::move(settings);
    outbound["streamSettings"] = stream(query, address);
    return outbound;
}

std::optional<Json> shadowsocks(QStringView link, const QString& tag) {
    QString userInfo;
    QString host;
    int port = -1;
    if (auto uri = LinkUri::parse(link); uri && !uri->host.isEmpty() && uri->port >= 0) {
        // user:password in plain text, or its Base64.
        userInfo = decodeStrict(splitRaw(link).userInfo);
        if (!userInfo.contains(u':')) {
            userInfo = SubscriptionHeaders::decodeBase64(userInfo).value_or(QString());
        }
        host = std::move(uri->host);
        port = uri->port;
    } else {
        // The older form: everything up to the name is Base64 of method:password@host:port.
        QStringView encoded = link.mid(5);
        if (const qsizetype hash = encoded.indexOf(u'#'); hash >= 0) {
            encoded = encoded.left(hash);
        }
        const auto decoded = SubscriptionHeaders::decodeBase64(encoded.toString());
        if (!decoded) {
            return std::nullopt;
        }
        auto inner = LinkUri::parse(QString(u"ss://"_s + *decoded));
        if (!inner || inner->host.isEmpty() || inner->port < 0) {
            return std::nullopt;
        }
        userInfo = std::move(inner->userInfo);
        host = std::move(inner->host);
        port = inner->port;
    }
    const qsizetype colon = userInfo.indexOf(u':');
    if (colon <= 0) {
        return std::nullopt;
    }

    Json server = serverEndpoint(host, port);
    server["method"] = userInfo.left(colon);
    server["password"] = userInfo.mid(colon + 1);
    Json outbound = outboundHead(tag, "shadowsocks");
    Json settings = Json::object();
    settings["servers"] = Json::array({std::move(server)});
    outbound["settings"] = std::move(settings);
    return outbound;
}

// ---- address pinning ----

const Json* member(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

Json* member(Json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

bool isText(const Json* value, const char* text) {
    return value && value->is_string() && value->get_ref<const std::string&>() == text;
}

// The object holding the server address that pinning rewrites, or nothing for outbounds whose
// address stays a domain.
Json* serverEntry(Json& outbound) {
    if (!outbound.is_object()) {
        return nullptr;
    }
    Json* settings = member(outbound, "settings");
    const Json* streamSettings = member(outbound, "streamSettings");
    if (!settings || !settings->is_object() || !streamSettings || !streamSettings->is_object()) {
        return nullptr;
    }
    const Json* protocol = member(outbound, "protocol");
    if (isText(protocol, "hysteria")) {
        const Json* tls = member(*streamSettings, "tlsSettings");
        const Json* serverName = tls && tls->is_object() ? member(*tls, "serverName") : nullptr;
        const bool named = serverName && serverName->is_string() &&
                           !serverName->get_ref<const std::string&>().empty();
        return named ? settings : nullptr;
    }
    if (isText(protocol, "vless") || isText(protocol, "trojan")) {
        if (!isText(member(*streamSettings, "security"), "reality")) {
            return nullptr;
        }
        Json* list = member(*settings, "vnext");
        if (!list) {
            list = member(*settings, "servers");
        }
        if (!list || !list->is_array() || list->size() != 1 || !(*list)[0].is_object()) {
            return nullptr;
        }
        return &(*list)[0];
    }
    return nullptr;
}

struct LookupOutcome {
    QString firstIpv4;        // empty when the answer held no IPv4 address
    std::optional<QString> error;
};

// One host lookup with a deadline. QHostInfo cannot be asked for one address family, so the
// answer is filtered to IPv4; a lookup past its deadline is abandoned.
class HostLookup : public QObject {
    Q_OBJECT
public:
    HostLookup(const QString& domain, std::chrono::milliseconds limit) {
        _timer.setSingleShot(true);
        _timer.setTimerType(Qt::PreciseTimer);
        connect(&_timer, &QTimer::timeout, this, [this, limit] {
            QHostInfo::abortHostLookup(_id);
            settle({{}, u"нет ответа за %1 мс"_s.arg(limit.count())});
        });
        _timer.start(limit);
        _id = QHostInfo::lookupHost(domain, this, [this](const QHostInfo& info) {
            if (info.error() != QHostInfo::NoError) {
                settle({{}, info.errorString()});
                return;
            }
            for (const QHostAddress& address : info.addresses()) {
                if (address.protocol() == QAbstractSocket::IPv4Protocol) {
                    settle({address.toString(), std::nullopt});
                    return;
                }
            }
            settle({});
        });
    }
    ~HostLookup() override {
        if (!_settled) {
            QHostInfo::abortHostLookup(_id);
        }
    }

    bool isSettled() const { return _settled; }
    const LookupOutcome& outcome() const { return _outcome; }

signals:
    void settled();

private:
    void settle(LookupOutcome outcome) {
        if (_settled) {
            return;
        }
        _settled = true;
        _timer.stop();
        _outcome = std::move(outcome);
        emit settled();
    }

    QTimer _timer;
    int _id = -1;
    bool _settled = false;
    LookupOutcome _outcome;
};

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

QCoro::Task<LookupOutcome> lookupIpv4(QString domain, std::chrono::milliseconds limit) {
    // Deleted later: the lookup's own callback is still on the stack when this resumes.
    std::unique_ptr<HostLookup, DeleteLater> lookup(new HostLookup(domain, limit));
    if (!lookup->isSettled()) {
        co_await qCoro(lookup.get(), &HostLookup::settled);
    }
    co_return lookup->outcome();
}

struct PinGroup {
    QString domain;
    std::vector<Json*> entries;
};

} // namespace

// ---- XrayLinkQuery ----

XrayLinkQuery XrayLinkQuery::parse(QStringView rawQuery) {
    XrayLinkQuery query;
    qsizetype start = 0;
    while (start < rawQuery.size()) {
        qsizetype end = rawQuery.indexOf(u'&', start);
        if (end < 0) {
            end = rawQuery.size();
        }
        const QStringView item = rawQuery.mid(start, end - start);
        if (!item.isEmpty()) {
            const qsizetype eq = item.indexOf(u'=');
            if (eq < 0) {
                query._items.append({decodeStrict(item), QString()});
            } else {
                query._items.append({decodeStrict(item.left(eq)), decodeStrict(item.mid(eq + 1))});
            }
        }
        start = end + 1;
    }
    return query;
}

void XrayLinkQuery::set(const QString& name, const QString& value) {
    for (auto& [itemName, itemValue] : _items) {
        if (itemName == name) {
            itemValue = value;
            return;
        }
    }
    _items.append({name, value});
}

const QString* XrayLinkQuery::find(QLatin1StringView name) const {
    for (const auto& [itemName, itemValue] : _items) {
        if (itemName == name) {
            return &itemValue;
        }
    }
    return nullptr;
}

QString XrayLinkQuery::text(QLatin1StringView name) const {
    const QString* value = find(name);
    return value ? *value : QString();
}

// ---- XrayOutbound ----

bool XrayOutbound::truthy(const QString* value) {
    return value && (*value == "1"_L1 || *value == "true"_L1);
}

std::optional<Json> XrayOutbound::fromLink(const QString& link, const QString& tag) {
    const QStringView text = QStringView(link).trimmed();
    if (text.startsWith(u"vless://")) {
        return vless(text, tag);
    }
    if (text.startsWith(u"hysteria2://") || text.startsWith(u"hy2://")) {
        return hysteria2(text, tag);
    }
    if (text.startsWith(u"trojan://")) {
        return trojan(text, tag);
    }
    if (text.startsWith(u"ss://")) {
        return shadowsocks(text, tag);
    }
    if (text.startsWith(u"vmess://")) {
        return vmess(text, tag);
    }
    return std::nullopt;
}

std::optional<Json> XrayOutbound::finalmaskFromLink(const XrayLinkQuery& query) {
    if (auto mask = parseLinkJsonObject(query.text("fm"_L1))) {
        return mask;
    }
    const QString password = query.text("obfs-password"_L1);
    if (query.text("obfs"_L1) != "salamander"_L1 || password.isEmpty()) {
        return std::nullopt;
    }
    Json settings = Json::object();
    settings["password"] = password;
    Json salamander = Json::object();
    salamander["type"] = "salamander";
    salamander["settings"] = std::move(settings);
    Json mask = Json::object();
    mask["udp"] = Json::array({std::move(salamander)});
    return mask;
}

QCoro::Task<Json> XrayOutbound::pinAddresses(Json outbounds, std::chrono::milliseconds limit) {
    // Pointers into `outbounds` stay valid: only string values are replaced below, the
    // structure is never changed.
    std::vector<PinGroup> groups;
    QHash<QString, size_t> groupOf;
    if (outbounds.is_array()) {
        for (Json& outbound : outbounds) {
            Json* entry = serverEntry(outbound);
            const Json* address = entry ? member(*entry, "address") : nullptr;
            if (!address || !address->is_string()) {
                continue;
            }
            const QString domain = QString::fromStdString(address->get_ref<const std::string&>());
            if (QHostAddress().setAddress(domain)) {
                continue;
            }
            auto it = groupOf.constFind(domain);
            if (it == groupOf.constEnd()) {
                it = groupOf.insert(domain, groups.size());
                groups.push_back({domain, {}});
            }
            groups[it.value()].entries.push_back(entry);
        }
    }
    if (groups.empty()) {
        co_return outbounds;
    }

    // Every lookup starts before the first is waited for.
    std::vector<QCoro::Task<LookupOutcome>> lookups;
    lookups.reserve(groups.size());
    for (const PinGroup& group : groups) {
        lookups.push_back(lookupIpv4(group.domain, limit));
    }
    for (size_t i = 0; i < groups.size(); ++i) {
        const LookupOutcome outcome = co_await lookups[i];
        const PinGroup& group = groups[i];
        if (outcome.error) {
            logVpnInfo(u"Нода "_s + group.domain + u": не зарезолвилась заранее ("_s +
                       *outcome.error + u"), оставляем домен"_s);
            continue;
        }
        if (outcome.firstIpv4.isEmpty()) {
            continue;
        }
        for (Json* entry : group.entries) {
            (*entry)["address"] = outcome.firstIpv4;
        }
        logVpnInfo(u"Нода "_s + group.domain + u" → "_s + outcome.firstIpv4);
    }
    co_return outbounds;
}

#include "xray_outbound.moc"
