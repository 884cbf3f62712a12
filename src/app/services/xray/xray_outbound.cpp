/*
 * Turns a proxy share link into the JSON outbound object the core takes. XrayOutbound::fromLink
 * picks a builder by scheme; the builder cuts the raw text, takes host and port from LinkUri,
 * reads the query strictly through XrayLinkQuery and adds nodes to the caller's JsonTree. The
 * vless, trojan and vmess builders share stream() for transport and security, vmess by first
 * turning its JSON body into query items; hysteria2 builds its own stream settings and shadowsocks
 * writes none. Refusal takes two forms: an empty result for an unknown scheme or an unusable vmess
 * or shadowsocks link, and a Failure for a malformed URL or percent escape. Either way fromLink
 * rolls the tree back to where it started.
 */
#include "services/xray/xray_outbound.h"

#include "features/profiles/link_uri.h"
#include "features/profiles/vmess_body.h"
#include "features/subscriptions/subscription_headers.h"
#include "utils/errors.h"
#include "utils/logger.h"
#include "utils/utf8.h"

#include <QHash>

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

// The parts of a link as written, cut where the URL reader cuts them: the fragment at the
// first "#", the authority at the first "/" or "?", the user info before the authority's "@".
struct RawLinkParts {
    QStringView head; // scheme, "://" and authority: all that decides whether the URL is valid
    // Still percent-encoded: the builders decode it themselves, so that a bad escape becomes an
    // error. All three views point into the link's text and must not outlive it.
    QStringView userInfo;
    QStringView query;
};

RawLinkParts splitRaw(QStringView link) {
    RawLinkParts parts;
    const qsizetype schemeEnd = link.indexOf(u"://");
    QStringView rest = schemeEnd < 0 ? link : link.mid(schemeEnd + 3);
    // The fragment has to go first: a display name may hold "/", "?" or "@", which the searches
    // below would otherwise take for the link's own separators.
    if (const qsizetype hash = LinkUriDetail::findChar(rest, u'#'); hash >= 0) {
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
    // The last "@" ends the user info, so one left unescaped in a password stays in it: "a@b@host"
    // gives "a@b".
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0) {
        parts.userInfo = authority.left(at);
    }
    // The first "?" starts the query and later ones belong to its values. Without a "?" the query
    // stays null, which XrayLinkQuery::parse reads as no items.
    if (const qsizetype question = LinkUriDetail::findChar(rest, u'?'); question >= 0) {
        parts.query = rest.mid(question + 1);
    }
    return parts;
}

// Host and port come from the URL reader; only the authority is handed to it, since the
// query and the name are read here (strictly) and would only be decoded twice.
std::optional<LinkUri> parseHead(const RawLinkParts& raw) {
    return LinkUri::parse(raw.head);
}

// For schemes with a single written form, where an unreadable URL is final. shadowsocks calls
// parseHead directly instead, because there a failure means the older form has to be tried.
LinkUri parseUrlOrThrow(const RawLinkParts& raw) {
    auto uri = parseHead(raw);
    if (!uri) {
        throwBadUrl();
    }
    return std::move(*uri);
}

// The pieces of a list value split at ",", empty pieces kept.
JsonTree::Id splitList(JsonTree& tree, QStringView text) {
    // "h2,http/1.1" gives two strings and "h2," gives "h2" and "". An empty text would give a list
    // holding one empty string, so callers check for that or substitute a default before calling.
    // Blanks around a piece are kept.
    const JsonTree::Id list = tree.array();
    for (const QStringView piece : text.tokenize(u',')) {
        tree.append(list, tree.string(piece));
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
    const std::string utf8 = Utf8::of(text);
    Json value = Json::parse(
        utf8,
        [&tooDeep](int depth, Json::parse_event_t, Json&) {
            // Returning false only drops the element being parsed; the parser carries on and could
            // still hand back an object with a hole in it. The flag is what makes the whole text
            // count as refused.
            if (depth > maxLinkJsonDepth) {
                tooDeep = true;
                return false;
            }
            return true;
        },
        false);
    // With exceptions switched off, a syntax error gives a discarded value, which is not an object
    // either, so this one test covers broken JSON as well as arrays and scalars.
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
    // Older names are folded into the ones the core is given here: "tcp" becomes "raw", and
    // "splithttp", "http" and "h2" become "xhttp".
    if (network.isEmpty() || equalsNoCase(network, "tcp"_L1)) {
        return u"raw"_s;
    }
    if (equalsNoCase(network, "splithttp"_L1) || equalsNoCase(network, "http"_L1) ||
        equalsNoCase(network, "h2"_L1)) {
        return u"xhttp"_s;
    }
    // Lower case matters because stream() compares the result exactly: "WS" has to arrive as "ws".
    // An unknown name passes through and ends up as "network" with no settings object of its own.
    return network.toString().toLower();
}

// "sni", else "peer" (only when "sni" is absent), else "".
QStringView serverNameOf(const XrayLinkQuery& query) {
    // Presence decides, not content: "sni=&peer=a" gives "", not "a". tlsSettings then falls back
    // to the host, while realitySettings writes the empty name.
    if (const auto sni = query.find("sni"_L1)) {
        return *sni;
    }
    return query.text("peer"_L1);
}

using Id = JsonTree::Id;

Id realitySettings(JsonTree& tree, const XrayLinkQuery& query) {
    const Id reality = tree.object();
    tree.add(reality, "serverName", serverNameOf(query));
    const QStringView fingerprint = query.text("fp"_L1);
    // Reality always gets a fingerprint, with "chrome" as the default; tlsSettings leaves the key
    // out when the link has none.
    tree.add(reality, "fingerprint", fingerprint.isEmpty() ? QStringView(u"chrome") : fingerprint);
    // The key and the short id are written even when the link lacks them, as "", unlike the two
    // optional values below.
    tree.add(reality, "publicKey", query.text("pbk"_L1));
    tree.add(reality, "shortId", query.text("sid"_L1));
    if (const QStringView spiderX = query.text("spx"_L1); !spiderX.isEmpty()) {
        tree.add(reality, "spiderX", spiderX);
    }
    if (const QStringView verify = query.text("pqv"_L1); !verify.isEmpty()) {
        tree.add(reality, "mldsa65Verify", verify);
    }
    return reality;
}

Id tlsSettings(JsonTree& tree, const XrayLinkQuery& query, QStringView host) {
    const Id tls = tree.object();
    const QStringView serverName = serverNameOf(query);
    // The host the link connects to is the server name of last resort, used when neither "sni" nor
    // "peer" gives a non-empty one.
    tree.add(tls, "serverName", serverName.isEmpty() ? host : serverName);
    if (const QStringView fingerprint = query.text("fp"_L1); !fingerprint.isEmpty()) {
        tree.add(tls, "fingerprint", fingerprint);
    }
    if (const QStringView alpn = query.text("alpn"_L1); !alpn.isEmpty()) {
        tree.add(tls, "alpn", splitList(tree, alpn));
    }
    // Links spell this flag two ways and either one turns it on: "allowInsecure=0&insecure=1"
    // gives true. The key is always written, so false is explicit.
    tree.addBool(tls, "allowInsecure",
                 XrayOutbound::truthy(query.find("allowInsecure"_L1)) ||
                     XrayOutbound::truthy(query.find("insecure"_L1)));
    return tls;
}

// Shared by the "ws" and "httpupgrade" transports, which take the same two keys here. With neither
// in the link the result is an empty object, which stream() still attaches.
Id pathHostSettings(JsonTree& tree, const XrayLinkQuery& query) {
    const Id settings = tree.object();
    if (const QStringView path = query.text("path"_L1); !path.isEmpty()) {
        tree.add(settings, "path", path);
    }
    if (const QStringView host = query.text("host"_L1); !host.isEmpty()) {
        tree.add(settings, "host", host);
    }
    return settings;
}

Id grpcSettings(JsonTree& tree, const XrayLinkQuery& query) {
    const Id grpc = tree.object();
    // The three names are tried in order and the first one present wins, even when empty:
    // "serviceName=&path=x" gives "". vmess relies on this by not setting empty items.
    auto serviceName = query.find("serviceName"_L1);
    if (!serviceName) {
        serviceName = query.find("service_name"_L1);
    }
    if (!serviceName) {
        serviceName = query.find("path"_L1);
    }
    tree.add(grpc, "serviceName", serviceName.value_or(QStringView()));
    if (const QStringView authority = query.text("authority"_L1); !authority.isEmpty()) {
        tree.add(grpc, "authority", authority);
    }
    // Compared exactly, so "Multi" leaves the key out, as does any other mode.
    if (query.text("mode"_L1) == "multi"_L1) {
        tree.addBool(grpc, "multiMode", true);
    }
    return grpc;
}

Id xhttpSettings(JsonTree& tree, const XrayLinkQuery& query) {
    const Id xhttp = tree.object();
    const QStringView path = query.text("path"_L1);
    tree.add(xhttp, "path", path.isEmpty() ? QStringView(u"/") : path);
    if (const QStringView host = query.text("host"_L1); !host.isEmpty()) {
        tree.add(xhttp, "host", host);
    }
    if (const QStringView mode = query.text("mode"_L1); !mode.isEmpty()) {
        tree.add(xhttp, "mode", mode);
    }
    // "extra" is optional tuning: text that is not a usable JSON object is passed over and the
    // link still gives an outbound.
    if (const auto extra = parseLinkJsonObject(query.text("extra"_L1))) {
        tree.add(xhttp, "extra", tree.fromJson(*extra));
    }
    return xhttp;
}

// Builds {"header": {"type": "http", "request": {...}}} for the raw transport disguised as HTTP.
// Path and host each become a list of one string; a comma in them is not split, so "host=a,b"
// gives the single entry "a,b".
Id rawHttpSettings(JsonTree& tree, const XrayLinkQuery& query) {
    const Id request = tree.object();
    if (const QStringView path = query.text("path"_L1); !path.isEmpty()) {
        tree.add(request, "path", tree.arrayOf(tree.string(path)));
    }
    if (const QStringView host = query.text("host"_L1); !host.isEmpty()) {
        const Id headers = tree.object();
        tree.add(headers, "Host", tree.arrayOf(tree.string(host)));
        tree.add(request, "headers", headers);
    }
    const Id header = tree.object();
    tree.add(header, "type", "http");
    tree.add(header, "request", request);
    const Id raw = tree.object();
    tree.add(raw, "header", header);
    return raw;
}

// Transport and security are chosen independently from the query. The host serves only as the
// fallback server name for TLS; Reality does not use it.
Id stream(JsonTree& tree, const XrayLinkQuery& query, QStringView host) {
    const Id settings = tree.object();
    const QString network = transportName(query);
    tree.add(settings, "network", QStringView(network));

    // A missing, empty or unrecognised value matches neither branch below, and the outbound then
    // has no "security" key at all.
    const QStringView security = query.find("security"_L1).value_or(u"none");
    if (equalsNoCase(security, "reality"_L1)) {
        tree.add(settings, "security", "reality");
        tree.add(settings, "realitySettings", realitySettings(tree, query));
    } else if (equalsNoCase(security, "tls"_L1)) {
        tree.add(settings, "security", "tls");
        tree.add(settings, "tlsSettings", tlsSettings(tree, query, host));
    }

    // These comparisons are exact because transportName has already folded case and aliases. A
    // plain raw transport needs no settings object; it gets one only for "headerType=http".
    if (network == "ws"_L1) {
        tree.add(settings, "wsSettings", pathHostSettings(tree, query));
    } else if (network == "httpupgrade"_L1) {
        tree.add(settings, "httpupgradeSettings", pathHostSettings(tree, query));
    } else if (network == "grpc"_L1) {
        tree.add(settings, "grpcSettings", grpcSettings(tree, query));
    } else if (network == "xhttp"_L1) {
        tree.add(settings, "xhttpSettings", xhttpSettings(tree, query));
    } else if (network == "raw"_L1 && query.text("headerType"_L1) == "http"_L1) {
        tree.add(settings, "rawSettings", rawHttpSettings(tree, query));
    }
    return settings;
}

Id outboundHead(JsonTree& tree, QStringView tag, const char* protocol) {
    const Id outbound = tree.object();
    tree.add(outbound, "tag", tag);
    tree.add(outbound, "protocol", protocol);
    return outbound;
}

// Returns the bare address and port; the caller then adds the credentials to the same node,
// "users" for vless and vmess, "password" for trojan and shadowsocks.
Id serverEndpoint(JsonTree& tree, QStringView address, int port) {
    const Id server = tree.object();
    tree.add(server, "address", address);
    tree.addInt(server, "port", port);
    return server;
}

// {"<key>": [server]}: the settings of the outbounds with a server list.
Id serverListSettings(JsonTree& tree, const char* key, Id server) {
    const Id settings = tree.object();
    tree.add(settings, key, tree.arrayOf(server));
    return settings;
}

// A negative port means the link names none. Used by vless, trojan and hysteria2; vmess and
// shadowsocks refuse a link without a port instead.
int portOrDefault(const LinkUri& uri) {
    return uri.port < 0 ? 443 : uri.port;
}

Id vless(JsonTree& tree, QStringView link, QStringView tag) {
    const RawLinkParts raw = splitRaw(link);
    const LinkUri uri = parseUrlOrThrow(raw);
    const XrayLinkQuery query = XrayLinkQuery::parse(raw.query);

    const Id user = tree.object();
    // Taken from the raw text, not from the URL reader's user info, so that a malformed escape
    // such as "%ZZ" throws a Failure and does not reach the core as part of the id.
    tree.add(user, "id", QStringView(XrayLinkText::decodeStrict(raw.userInfo)));
    const QStringView encryption = query.text("encryption"_L1);
    // Always written, with "none" standing in for a missing or empty value, whereas "flow" below
    // appears only when the link gives it.
    tree.add(user, "encryption", encryption.isEmpty() ? QStringView(u"none") : encryption);
    if (const QStringView flow = query.text("flow"_L1); !flow.isEmpty()) {
        tree.add(user, "flow", flow);
    }
    const Id server = serverEndpoint(tree, uri.host, portOrDefault(uri));
    tree.add(server, "users", tree.arrayOf(user));

    const Id outbound = outboundHead(tree, tag, "vless");
    tree.add(outbound, "settings", serverListSettings(tree, "vnext", server));
    tree.add(outbound, "streamSettings", stream(tree, query, uri.host));
    return outbound;
}

Id trojan(JsonTree& tree, QStringView link, QStringView tag) {
    const RawLinkParts raw = splitRaw(link);
    const LinkUri uri = parseUrlOrThrow(raw);
    XrayLinkQuery query = XrayLinkQuery::parse(raw.query);
    // A trojan server always speaks TLS unless the link says otherwise.
    if (!query.contains("security"_L1)) {
        // Set before stream() reads the query. Only a missing item is filled in: "security=none"
        // stays as it is, and an empty "security=" counts as present too.
        query.set("security"_L1, u"tls"_s);
    }

    const Id server = serverEndpoint(tree, uri.host, portOrDefault(uri));
    // The whole user info is the password, any colon included: "a:b@host" gives "a:b".
    tree.add(server, "password", QStringView(XrayLinkText::decodeStrict(raw.userInfo)));

    const Id outbound = outboundHead(tree, tag, "trojan");
    tree.add(outbound, "settings", serverListSettings(tree, "servers", server));
    tree.add(outbound, "streamSettings", stream(tree, query, uri.host));
    return outbound;
}

std::optional<Id> finalmask(JsonTree& tree, const XrayLinkQuery& query) {
    // A usable "fm" object is copied as it stands and wins over the "obfs" pair. An "fm" that is
    // empty, broken or too deep is ignored, and the pair below is tried.
    if (const auto mask = parseLinkJsonObject(query.text("fm"_L1))) {
        return tree.fromJson(*mask);
    }
    const QStringView password = query.text("obfs-password"_L1);
    if (query.text("obfs"_L1) != u"salamander" || password.isEmpty()) {
        return std::nullopt;
    }
    const Id settings = tree.object();
    tree.add(settings, "password", password);
    const Id salamander = tree.object();
    tree.add(salamander, "type", "salamander");
    tree.add(salamander, "settings", settings);
    const Id mask = tree.object();
    tree.add(mask, "udp", tree.arrayOf(salamander));
    return mask;
}

// Differs from the other builders in layout: address and port sit directly in "settings" with no
// server list, and the credential goes into the stream's "hysteriaSettings". TLS is always on,
// whatever "security" says, so stream() is not used.
Id hysteria2(JsonTree& tree, QStringView link, QStringView tag) {
    const RawLinkParts raw = splitRaw(link);
    const LinkUri uri = parseUrlOrThrow(raw);
    const XrayLinkQuery query = XrayLinkQuery::parse(raw.query);

    const Id settings = tree.object();
    tree.addInt(settings, "version", 2);
    tree.add(settings, "address", QStringView(uri.host));
    tree.addInt(settings, "port", portOrDefault(uri));

    const Id hysteria = tree.object();
    tree.addInt(hysteria, "version", 2);
    tree.add(hysteria, "auth", QStringView(XrayLinkText::decodeStrict(raw.userInfo)));

    const Id tls = tree.object();
    // Only "sni" is read here, not "peer", and the host stands in only when the item is missing;
    // an empty "sni=" is written as "".
    tree.add(tls, "serverName", query.find("sni"_L1).value_or(uri.host));
    // An empty list would offer the server an empty protocol name, which TLS forbids.
    const QStringView alpn = query.text("alpn"_L1);
    tree.add(tls, "alpn", splitList(tree, alpn.isEmpty() ? QStringView(u"h3") : alpn));
    tree.addBool(tls, "allowInsecure",
                 XrayOutbound::truthy(query.find("insecure"_L1)) ||
                     XrayOutbound::truthy(query.find("allowInsecure"_L1)));

    const Id streamSettings = tree.object();
    tree.add(streamSettings, "network", "hysteria");
    tree.add(streamSettings, "hysteriaSettings", hysteria);
    tree.add(streamSettings, "security", "tls");
    tree.add(streamSettings, "tlsSettings", tls);
    if (const auto mask = finalmask(tree, query)) {
        tree.add(streamSettings, "finalmask", *mask);
    }

    const Id outbound = outboundHead(tree, tag, "hysteria");
    tree.add(outbound, "settings", settings);
    tree.add(outbound, "streamSettings", streamSettings);
    return outbound;
}

std::optional<Id> vmess(JsonTree& tree, QStringView link, QStringView tag) {
    // More lenient than the profile reader about the Base64 (whitespace anywhere).
    const auto decoded = SubscriptionHeaders::decodeBase64(link.mid(8).toString());
    if (!decoded) {
        return std::nullopt;
    }
    const auto body = VmessBody::parse(*decoded);
    if (!body) {
        return std::nullopt;
    }
    auto vmessText = [&body](const char* key) { return body->scalarText(key); };
    const QString address = vmessText("add");
    bool portOk = false;
    int port = vmessText("port").toInt(&portOk);
    // A missing or non-numeric port becomes 0 and is refused just below; there is no default of
    // 443 for this scheme.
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
    // The body's fields are renamed to the query items of the other links so that stream() can
    // serve them all. A body with "net" set to "h2" and "tls" set to "tls" thus ends up as xhttp
    // over TLS.
    query.set("type"_L1, network.isEmpty() ? u"tcp"_s : network);
    query.set("security"_L1, vmessText("tls") == "tls"_L1 ? u"tls"_s : u"none"_s);
    for (const char* key : {"sni", "host", "path", "fp", "alpn", "serviceName"}) {
        // Empty fields have to stay absent, since some readers go by presence: an empty
        // "serviceName" would stop grpcSettings from falling back to "path".
        if (QString value = vmessText(key); !value.isEmpty()) {
            query.set(QLatin1StringView(key), std::move(value));
        }
    }

    const Id user = tree.object();
    tree.add(user, "id", QStringView(vmessText("id")));
    const QString security = vmessText("scy");
    tree.add(user, "security", security.isEmpty() ? QStringView(u"auto") : QStringView(security));
    const Id server = serverEndpoint(tree, address, port);
    tree.add(server, "users", tree.arrayOf(user));

    const Id outbound = outboundHead(tree, tag, "vmess");
    tree.add(outbound, "settings", serverListSettings(tree, "vnext", server));
    tree.add(outbound, "streamSettings", stream(tree, query, address));
    return outbound;
}

std::optional<Id> shadowsocks(JsonTree& tree, QStringView link, QStringView tag) {
    QString userInfo;
    QString host;
    int port = -1;
    const RawLinkParts raw = splitRaw(link);
    // The port must be written out, as its absence is the sign of the older form, where the text
    // after the scheme is one Base64 block. Once this branch is taken, a bad escape in the user
    // info throws; the older form is not tried after it.
    if (auto uri = parseHead(raw); uri && !uri->host.isEmpty() && uri->port >= 0) {
        // user:password in plain text, or its Base64.
        userInfo = XrayLinkText::decodeStrict(raw.userInfo);
        // Base64 has no colon, so a colon proves plain "method:password". Escapes are decoded
        // beforehand, which also restores padding written as "%3D". If the Base64 does not decode,
        // the text becomes empty and the colon check further down refuses the link.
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
        // The scheme is put back so that the same readers can cut the decoded text. It needs a
        // named variable because splitRaw returns views into it; the credential is copied out
        // before it goes away.
        const QString innerLink = u"ss://"_s + *decoded;
        auto inner = LinkUri::parse(innerLink);
        if (!inner || inner->host.isEmpty() || inner->port < 0) {
            return std::nullopt;
        }
        // The decoded text is the credential itself. The URL reader's user info is its escaped
        // form (a blank as "%20", a Cyrillic letter as its UTF-8 escapes, "%41" read as "A"),
        // which the server would not accept: the text is taken as written, cut where the
        // reader cuts it.
        userInfo = splitRaw(innerLink).userInfo.toString();
        host = std::move(inner->host);
        port = inner->port;
    }
    const qsizetype colon = userInfo.indexOf(u':');
    // Refuses both a missing colon and an empty method. The first colon is the separator, so a
    // password may hold more of them: "m:a:b" gives method "m" and password "a:b".
    if (colon <= 0) {
        return std::nullopt;
    }

    const Id server = serverEndpoint(tree, host, port);
    tree.add(server, "method", QStringView(userInfo).left(colon));
    tree.add(server, "password", QStringView(userInfo).mid(colon + 1));
    const Id outbound = outboundHead(tree, tag, "shadowsocks");
    // No "streamSettings" here: the link's query is not read for this scheme.
    tree.add(outbound, "settings", serverListSettings(tree, "servers", server));
    return outbound;
}

} // namespace

// ---- XrayOutbound ----

bool XrayOutbound::truthy(std::optional<QStringView> value) {
    // Exact match only: "True", "yes", an empty value and a missing item are all false.
    return value && (*value == u"1" || *value == u"true");
}

// On success the returned id is a node in the given tree, not yet attached to a parent; placing it
// is up to the caller. An empty result means the scheme is not known or the link holds no usable
// server, and a Failure says why the text was refused.
std::optional<JsonTree::Id> XrayOutbound::fromLink(JsonTree& tree, QStringView link,
                                                   QStringView tag) {
    const QStringView text = link.trimmed();
    // A link that throws half-way leaves nothing behind in the tree.
    const JsonTree::Mark mark = tree.mark();
    try {
        std::optional<Id> outbound;
        // Schemes are matched case-sensitively and from the first character, which is why the text
        // is trimmed first: a link pasted with a leading blank still matches.
        if (text.startsWith(u"vless://")) {
            outbound = vless(tree, text, tag);
        } else if (text.startsWith(u"hysteria2://") || text.startsWith(u"hy2://")) {
            outbound = hysteria2(tree, text, tag);
        } else if (text.startsWith(u"trojan://")) {
            outbound = trojan(tree, text, tag);
        } else if (text.startsWith(u"ss://")) {
            outbound = shadowsocks(tree, text, tag);
        } else if (text.startsWith(u"vmess://")) {
            outbound = vmess(tree, text, tag);
        }
        if (!outbound) {
            tree.rollback(mark);
        }
        return outbound;
    } catch (...) {
        // Needed because builders throw with nodes already added: vless, for instance, has created
        // the user object by the time a bad escape in the id is found. The exception then goes on
        // to the caller unchanged.
        tree.rollback(mark);
        throw;
    }
}

// For callers that want one outbound on its own: builds it in a temporary tree and converts the
// result. Empty results and Failures are the same as for the tree version.
std::optional<Json> XrayOutbound::fromLink(const QString& link, const QString& tag) {
    JsonTree tree;
    const auto outbound = fromLink(tree, link, tag);
    if (!outbound) {
        return std::nullopt;
    }
    return tree.toJson(*outbound);
}

// Goes through the same finalmask() as hysteria2, so a mask read from a query alone matches the
// one in a full outbound. Gives nothing when the query asks for no mask.
std::optional<Json> XrayOutbound::finalmaskFromLink(const XrayLinkQuery& query) {
    JsonTree tree;
    const auto mask = finalmask(tree, query);
    if (!mask) {
        return std::nullopt;
    }
    return tree.toJson(*mask);
}
