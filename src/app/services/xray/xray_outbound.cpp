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

// An object with room for its keys. The object's key list is a vector of pairs with a const
// key, which cannot be moved: every time it grows, the values already in it are deep-copied.
// Reserving up front keeps building a large configuration linear.
Json jsonObject(size_t keys) {
    Json object = Json::object();
    object.get_ref<Json::object_t&>().reserve(keys);
    return object;
}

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

// The parts of a link as written, cut where the URL reader cuts them: the fragment at the
// first "#", the authority at the first "/" or "?", the user info before the authority's "@".
struct RawLinkParts {
    QStringView head; // scheme, "://" and authority: all that decides whether the URL is valid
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
    parts.head = link.left(link.size() - rest.size() + authorityEnd);
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0) {
        parts.userInfo = authority.left(at);
    }
    if (const qsizetype question = rest.indexOf(u'?'); question >= 0) {
        parts.query = rest.mid(question + 1);
    }
    return parts;
}

// Host and port come from the URL reader; only the authority is handed to it, since the
// query and the name are read here (strictly) and would only be decoded twice.
std::optional<LinkUri> parseHead(const RawLinkParts& raw) {
    return LinkUri::parse(raw.head);
}

LinkUri parseUrlOrThrow(const RawLinkParts& raw) {
    auto uri = parseHead(raw);
    if (!uri) {
        throwBadUrl();
    }
    return std::move(*uri);
}

// The pieces of a list value split at ",", empty pieces kept.
Json splitList(QStringView text) {
    Json list = Json::array();
    for (const QStringView piece : text.tokenize(u',')) {
        list.push_back(xrayUtf8(piece));
    }
    return list;
}

// A JSON object written into a link; nothing when the text is empty, not JSON, not an
// object, or nested too deeply.
std::optional<Json> parseLinkJsonObject(QStringView text) {
    if (text.isEmpty()) {
        return std::nullopt;
    }
    bool tooDeep = false;
    const std::string utf8 = xrayUtf8(text);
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

bool equalsNoCase(QStringView text, QLatin1StringView word) {
    return text.compare(word, Qt::CaseInsensitive) == 0;
}

QString transportName(const XrayLinkQuery& query) {
    // An empty "type" names no transport, like a missing one; the core refuses an empty name.
    const QStringView network = query.text("type"_L1);
    if (network.isEmpty() || equalsNoCase(network, "tcp"_L1)) {
        return u"raw"_s;
    }
    if (equalsNoCase(network, "splithttp"_L1) || equalsNoCase(network, "http"_L1) ||
        equalsNoCase(network, "h2"_L1)) {
        return u"xhttp"_s;
    }
    return network.toString().toLower();
}

// "sni", else "peer" (only when "sni" is absent), else "".
QStringView serverNameOf(const XrayLinkQuery& query) {
    if (const auto sni = query.find("sni"_L1)) {
        return *sni;
    }
    return query.text("peer"_L1);
}

Json realitySettings(const XrayLinkQuery& query) {
    Json reality = jsonObject(6);
    reality["serverName"] = xrayUtf8(serverNameOf(query));
    const QStringView fingerprint = query.text("fp"_L1);
    reality["fingerprint"] = fingerprint.isEmpty() ? std::string("chrome") : xrayUtf8(fingerprint);
    reality["publicKey"] = xrayUtf8(query.text("pbk"_L1));
    reality["shortId"] = xrayUtf8(query.text("sid"_L1));
    if (const QStringView spiderX = query.text("spx"_L1); !spiderX.isEmpty()) {
        reality["spiderX"] = xrayUtf8(spiderX);
    }
    if (const QStringView verify = query.text("pqv"_L1); !verify.isEmpty()) {
        reality["mldsa65Verify"] = xrayUtf8(verify);
    }
    return reality;
}

Json tlsSettings(const XrayLinkQuery& query, QStringView host) {
    Json tls = jsonObject(4);
    const QStringView serverName = serverNameOf(query);
    tls["serverName"] = xrayUtf8(serverName.isEmpty() ? host : serverName);
    if (const QStringView fingerprint = query.text("fp"_L1); !fingerprint.isEmpty()) {
        tls["fingerprint"] = xrayUtf8(fingerprint);
    }
    if (const QStringView alpn = query.text("alpn"_L1); !alpn.isEmpty()) {
        tls["alpn"] = splitList(alpn);
    }
    tls["allowInsecure"] = XrayOutbound::truthy(query.find("allowInsecure"_L1)) ||
                           XrayOutbound::truthy(query.find("insecure"_L1));
    return tls;
}

Json pathHostSettings(const XrayLinkQuery& query) {
    Json settings = jsonObject(2);
    if (const QStringView path = query.text("path"_L1); !path.isEmpty()) {
        settings["path"] = xrayUtf8(path);
    }
    if (const QStringView host = query.text("host"_L1); !host.isEmpty()) {
        settings["host"] = xrayUtf8(host);
    }
    return settings;
}

Json grpcSettings(const XrayLinkQuery& query) {
    Json grpc = jsonObject(3);
    auto serviceName = query.find("serviceName"_L1);
    if (!serviceName) {
        serviceName = query.find("service_name"_L1);
    }
    if (!serviceName) {
        serviceName = query.find("path"_L1);
    }
    grpc["serviceName"] = xrayUtf8(serviceName.value_or(QStringView()));
    if (const QStringView authority = query.text("authority"_L1); !authority.isEmpty()) {
        grpc["authority"] = xrayUtf8(authority);
    }
    if (query.text("mode"_L1) == "multi"_L1) {
        grpc["multiMode"] = true;
    }
    return grpc;
}

Json xhttpSettings(const XrayLinkQuery& query) {
    Json xhttp = jsonObject(4);
    const QStringView path = query.text("path"_L1);
    xhttp["path"] = path.isEmpty() ? std::string("/") : xrayUtf8(path);
    if (const QStringView host = query.text("host"_L1); !host.isEmpty()) {
        xhttp["host"] = xrayUtf8(host);
    }
    if (const QStringView mode = query.text("mode"_L1); !mode.isEmpty()) {
        xhttp["mode"] = xrayUtf8(mode);
    }
    if (auto extra = parseLinkJsonObject(query.text("extra"_L1))) {
        xhttp["extra"] = std::move(*extra);
    }
    return xhttp;
}

Json rawHttpSettings(const XrayLinkQuery& query) {
    Json request = jsonObject(2);
    if (const QStringView path = query.text("path"_L1); !path.isEmpty()) {
        request["path"] = Json::array({xrayUtf8(path)});
    }
    if (const QStringView host = query.text("host"_L1); !host.isEmpty()) {
        Json headers = jsonObject(1);
        headers["Host"] = Json::array({xrayUtf8(host)});
        request["headers"] = std::move(headers);
    }
    Json header = jsonObject(2);
    header["type"] = "http";
    header["request"] = std::move(request);
    Json raw = jsonObject(1);
    raw["header"] = std::move(header);
    return raw;
}

Json stream(const XrayLinkQuery& query, QStringView host) {
    Json settings = jsonObject(4);
    const QString network = transportName(query);
    settings["network"] = xrayUtf8(network);

    const QStringView security = query.find("security"_L1).value_or(u"none");
    if (equalsNoCase(security, "reality"_L1)) {
        settings["security"] = "reality";
        settings["realitySettings"] = realitySettings(query);
    } else if (equalsNoCase(security, "tls"_L1)) {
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
    Json outbound = jsonObject(4);
    outbound["tag"] = xrayUtf8(tag);
    outbound["protocol"] = protocol;
    return outbound;
}

Json serverEndpoint(QStringView address, int port) {
    Json server = jsonObject(5);
    server["address"] = xrayUtf8(address);
    server["port"] = port;
    return server;
}

int portOrDefault(const LinkUri& uri) {
    return uri.port < 0 ? 443 : uri.port;
}

Json vless(QStringView link, const QString& tag) {
    const RawLinkParts raw = splitRaw(link);
    const LinkUri uri = parseUrlOrThrow(raw);
    const XrayLinkQuery query = XrayLinkQuery::parse(raw.query);

    Json user = jsonObject(3);
    user["id"] = xrayUtf8(decodeStrict(raw.userInfo));
    const QStringView encryption = query.text("encryption"_L1);
    user["encryption"] = encryption.isEmpty() ? std::string("none") : xrayUtf8(encryption);
    if (const QStringView flow = query.text("flow"_L1); !flow.isEmpty()) {
        user["flow"] = xrayUtf8(flow);
    }
    Json server = serverEndpoint(uri.host, portOrDefault(uri));
    server["users"] = Json::array({std::move(user)});

    Json outbound = outboundHead(tag, "vless");
    Json settings = jsonObject(1);
    settings["vnext"] = Json::array({std::move(server)});
    outbound["settings"] = std::move(settings);
    outbound["streamSettings"] = stream(query, uri.host);
    return outbound;
}

Json trojan(QStringView link, const QString& tag) {
    const RawLinkParts raw = splitRaw(link);
    const LinkUri uri = parseUrlOrThrow(raw);
    XrayLinkQuery query = XrayLinkQuery::parse(raw.query);
    // A trojan server always speaks TLS unless the link says otherwise.
    if (!query.contains("security"_L1)) {
        query.set("security"_L1, u"tls"_s);
    }

    Json server = serverEndpoint(uri.host, portOrDefault(uri));
    server["password"] = xrayUtf8(decodeStrict(raw.userInfo));

    Json outbound = outboundHead(tag, "trojan");
    Json settings = jsonObject(1);
    settings["servers"] = Json::array({std::move(server)});
    outbound["settings"] = std::move(settings);
    outbound["streamSettings"] = stream(query, uri.host);
    return outbound;
}

Json hysteria2(QStringView link, const QString& tag) {
    const RawLinkParts raw = splitRaw(link);
    const LinkUri uri = parseUrlOrThrow(raw);
    const XrayLinkQuery query = XrayLinkQuery::parse(raw.query);

    Json settings = jsonObject(3);
    settings["version"] = 2;
    settings["address"] = xrayUtf8(uri.host);
    settings["port"] = portOrDefault(uri);

    Json hysteria = jsonObject(2);
    hysteria["version"] = 2;
    hysteria["auth"] = xrayUtf8(decodeStrict(raw.userInfo));

    Json tls = jsonObject(3);
    tls["serverName"] = xrayUtf8(query.find("sni"_L1).value_or(uri.host));
    // An empty list would offer the server an empty protocol name, which TLS forbids.
    const QStringView alpn = query.text("alpn"_L1);
    tls["alpn"] = splitList(alpn.isEmpty() ? QStringView(u"h3") : alpn);
    tls["allowInsecure"] = XrayOutbound::truthy(query.find("insecure"_L1)) ||
                           XrayOutbound::truthy(query.find("allowInsecure"_L1));

    Json streamSettings = jsonObject(5);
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

// The top-level fields of a vmess body in their text form: strings as they are, numbers in
// decimal, booleans as words; null, lists and objects give "". The body is read as a stream of
// events, without building the document, since only a few of its fields are used.
class VmessBody final : public nlohmann::json_sax<Json> {
public:
    // Nothing when the text is not one JSON object.
    static std::optional<VmessBody> read(const QByteArray& utf8) {
        VmessBody body;
        if (!Json::sax_parse(utf8.constBegin(), utf8.constEnd(), &body) || !body._isObject) {
            return std::nullopt;
        }
        return body;
    }

    QString text(const char* key) const {
        // A key written twice counts with its last value, as in the parsed document.
        for (auto it = _fields.rbegin(); it != _fields.rend(); ++it) {
            if (it->first == key) {
                return QString::fromStdString(it->second);
            }
        }
        return {};
    }

    bool null() override { return value({}); }
    bool boolean(bool flag) override { return value(flag ? "true" : "false"); }
    bool number_integer(number_integer_t number) override { return value(std::to_string(number)); }
    bool number_unsigned(number_unsigned_t number) override { return value(std::to_string(number)); }
    bool number_float(number_float_t, const string_t& written) override { return value(written); }
    bool string(string_t& text) override { return value(std::move(text)); }
    bool binary(binary_t&) override { return value({}); }
    bool start_object(std::size_t) override {
        if (_depth == 0) {
            _isObject = true;
        } else {
            value({});
        }
        ++_depth;
        return true;
    }
    bool start_array(std::size_t) override {
        if (_depth == 0) {
            return false;
        }
        value({});
        ++_depth;
        return true;
    }
    bool end_object() override { return --_depth, true; }
    bool end_array() override { return --_depth, true; }
    bool key(string_t& name) override {
        if (_depth == 1) {
            _key = std::move(name);
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    // A value at the top level is no object; nested values are not kept.
    bool value(std::string text) {
        if (_depth == 0) {
            return false;
        }
        if (_depth == 1) {
            _fields.emplace_back(std::move(_key), std::move(text));
        }
        return true;
    }

    int _depth = 0;
    bool _isObject = false;
    std::string _key;
    std::vector<std::pair<std::string, std::string>> _fields;
};

std::optional<Json> vmess(QStringView link, const QString& tag) {
    const auto decoded = SubscriptionHeaders::decodeBase64(link.mid(8).toString());
    if (!decoded) {
        return std::nullopt;
    }
    const auto body = VmessBody::read(decoded->toUtf8());
    if (!body) {
        return std::nullopt;
    }
    auto vmessText = [&body](const char* key) { return body->text(key); };
    const QString address = vmessText("add");
    bool portOk = false;
    int port = vmessText("port").toInt(&portOk);
    if (!portOk) {
        port = 0;
    }
    if (address.isEmpty() || port <= 0) {
        return std::nullopt;
    }

    // Only the transport fields a vmess body shares with the other links are read: no header
    // type, no insecure flag, no Reality.
    XrayLinkQuery query;
    const QString network = vmessText("net");
    query.set("type"_L1, network.isEmpty() ? u"tcp"_s : network);
    query.set("security"_L1, vmessText("tls") == "tls"_L1 ? u"tls"_s : u"none"_s);
    for (const char* key : {"sni", "host", "path", "fp", "alpn", "serviceName"}) {
        if (QString value = vmessText(key); !value.isEmpty()) {
            query.set(QLatin1StringView(key), std::move(value));
        }
    }

    Json user = jsonObject(2);
    user["id"] = xrayUtf8(vmessText("id"));
    const QString security = vmessText("scy");
    user["security"] = xrayUtf8(security.isEmpty() ? u"auto"_s : security);
    Json server = serverEndpoint(address, port);
    server["users"] = Json::array({std::move(user)});

    Json outbound = outboundHead(tag, "vmess");
    Json settings = jsonObject(1);
    settings["vnext"] = Json::array({std::move(server)});
    outbound["settings"] = std::move(settings);
    outbound["streamSettings"] = stream(query, address);
    return outbound;
}

std::optional<Json> shadowsocks(QStringView link, const QString& tag) {
    QString userInfo;
    QString host;
    int port = -1;
    const RawLinkParts raw = splitRaw(link);
    if (auto uri = parseHead(raw); uri && !uri->host.isEmpty() && uri->port >= 0) {
        // user:password in plain text, or its Base64.
        userInfo = decodeStrict(raw.userInfo);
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
    server["method"] = xrayUtf8(QStringView(userInfo).left(colon));
    server["password"] = xrayUtf8(QStringView(userInfo).mid(colon + 1));
    Json outbound = outboundHead(tag, "shadowsocks");
    Json settings = jsonObject(1);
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

std::string xrayUtf8(QStringView text) {
    std::string out(size_t(text.size()), '\0');
    const char16_t* source = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (source[i] >= 0x80) {
            return text.toUtf8().toStdString();
        }
        out[size_t(i)] = char(source[i]);
    }
    return out;
}

QStringView XrayLinkQuery::_own(QString text) {
    _owned.append(std::move(text));
    return _owned.constLast();
}

XrayLinkQuery XrayLinkQuery::parse(QStringView rawQuery) {
    XrayLinkQuery query;
    query._items.reserve(rawQuery.count(u'&') + 1);
    // Most items hold no escape and are read in place.
    auto decoded = [&query](QStringView part) {
        return part.contains(u'%') ? query._own(decodeStrict(part)) : part;
    };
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
                query._items.append({decoded(item), QStringView()});
            } else {
                query._items.append({decoded(item.left(eq)), decoded(item.mid(eq + 1))});
            }
        }
        start = end + 1;
    }
    return query;
}

void XrayLinkQuery::set(QLatin1StringView name, QString value) {
    const QStringView owned = _own(std::move(value));
    for (auto& [itemName, itemValue] : _items) {
        if (itemName == name) {
            itemValue = owned;
            return;
        }
    }
    _items.append({_own(QString(name)), owned});
}

std::optional<QStringView> XrayLinkQuery::find(QLatin1StringView name) const {
    for (const auto& [itemName, itemValue] : _items) {
        if (itemName == name) {
            return itemValue;
        }
    }
    return std::nullopt;
}

QStringView XrayLinkQuery::text(QLatin1StringView name) const {
    return find(name).value_or(QStringView());
}

// ---- XrayOutbound ----

bool XrayOutbound::truthy(std::optional<QStringView> value) {
    return value && (*value == u"1" || *value == u"true");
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
    const QStringView password = query.text("obfs-password"_L1);
    if (query.text("obfs"_L1) != u"salamander" || password.isEmpty()) {
        return std::nullopt;
    }
    Json settings = jsonObject(1);
    settings["password"] = xrayUtf8(password);
    Json salamander = jsonObject(2);
    salamander["type"] = "salamander";
    salamander["settings"] = std::move(settings);
    Json mask = jsonObject(1);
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
            (*entry)["address"] = xrayUtf8(outcome.firstIpv4);
        }
        logVpnInfo(u"Нода "_s + group.domain + u" → "_s + outcome.firstIpv4);
    }
    co_return outbounds;
}

#include "xray_outbound.moc"
