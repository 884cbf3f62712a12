#include "features/profiles/profile_factory.h"

#include "features/profiles/link_uri.h"
#include "l10n/l10n.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <tuple>

namespace {

struct LinkPrefix {
    const char16_t* prefix;
    ProfileProtocol protocol;
};

// Tested in this order; "hy2://" is the short form of hysteria2.
constexpr std::array<LinkPrefix, 7> linkPrefixes{{
    {u"vless://", ProfileProtocol::vless},
    {u"hysteria2://", ProfileProtocol::hysteria2},
    {u"hy2://", ProfileProtocol::hysteria2},
    {u"trojan://", ProfileProtocol::trojan},
    {u"tuic://", ProfileProtocol::tuic},
    {u"ss://", ProfileProtocol::shadowsocks},
    {u"vmess://", ProfileProtocol::vmess},
}};

// What one link yields before it becomes a profile.
struct Endpoint {
    QString host;
    int port = -1;
    std::optional<QString> userId;
    QList<LinkUri::QueryItem> query;
    QString name;
};

int base64Value(char16_t u) {
    if (u >= 'A' && u <= 'Z') {
        return u - 'A';
    }
    if (u >= 'a' && u <= 'z') {
        return u - 'a' + 26;
    }
    if (u >= '0' && u <= '9') {
        return u - '0' + 52;
    }
    if (u == '+' || u == '-') {
        return 62;
    }
    if (u == '/' || u == '_') {
        return 63;
    }
    return -1;
}

// Standard Base64 where "-" and "_" stand for "+" and "/"; missing padding is supplied.
// Padding may only end the text and never makes a quantum of one character valid.
std::optional<QByteArray> decodeBase64(QStringView text) {
    qsizetype length = text.size();
    qsizetype padding = 0;
    while (length > 0 && text[length - 1] == u'=') {
        --length;
        ++padding;
    }
    // After supplying the missing "=", the padded text must be a whole number of quanta
    // with at most two "=" in the last one.
    const qsizetype padded = (text.size() + 3) / 4 * 4;
    if (padded - length > 2 || length % 4 == 1) {
        return std::nullopt;
    }
    QByteArray out(length * 3 / 4, Qt::Uninitialized);
    char* dst = out.data();
    quint32 buffer = 0;
    int bits = 0;
    for (qsizetype i = 0; i < length; ++i) {
        const int value = base64Value(text[i].unicode());
        if (value < 0) {
            return std::nullopt;
        }
        buffer = (buffer << 6) | quint32(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            *dst++ = char((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

std::optional<QString> decodeUtf8Strict(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

std::optional<Endpoint> readUriEndpoint(QStringView link) {
    auto uri = LinkUri::parse(link);
    if (!uri) {
        return std::nullopt;
    }
    Endpoint endpoint;
    endpoint.host = std::move(uri->host);
    endpoint.port = uri->port;
    if (!uri->userInfo.isEmpty()) {
        endpoint.userId = std::move(uri->userInfo);
    }
    endpoint.query = std::move(uri->queryItems);
    endpoint.name = std::move(uri->fragment);
    return endpoint;
}

// A JSON value as text: numbers in decimal, null as absent.
std::optional<QString> jsonText(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return std::nullopt;
    }
    if (it->is_string()) {
        return QString::fromStdString(it->get_ref<const std::string&>());
    }
    return QString::fromStdString(dumpCompactUtf8(*it));
}

int portFromText(const QString& text) {
    if (text.isEmpty() || text.size() > 5) {
        return -1;
    }
    int port = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9') {
            return -1;
        }
        port = port * 10 + (c.unicode() - '0');
    }
    return port <= 65535 ? port : -1;
}

std::optional<Endpoint> readVmessEndpoint(QStringView link) {
    const auto decoded = ProfileFactory::decodeFlexible(link.mid(8));
    if (!decoded) {
        return std::nullopt;
    }
    const QByteArray bytes = decoded->toUtf8();
    const Json json = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (!json.is_object()) {
        return std::nullopt;
    }
    auto value = [&](const char* key) { return jsonText(json, key).value_or(QString()); };
    Endpoint endpoint;
    endpoint.host = jsonText(json, "add").value_or(value("host"));
    endpoint.port = portFromText(value("port"));
    const QString id = value("id");
    const QString path = value("path");
    const QString network = jsonText(json, "net").value_or(jsonText(json, "type").value_or(QStringLiteral("tcp")));
    const QString tls = value("tls");
    const QString sni = value("sni");
    endpoint.name = value("ps");
    if (endpoint.host.isEmpty() || endpoint.port <= 0) {
        return std::nullopt;
    }
    auto add = [&](const char* name, const QString& text) {
        if (!text.isEmpty()) {
            endpoint.query.append({QString::fromLatin1(name), text});
        }
    };
    add("id", id);
    add("path", path);
    add("type", network);
    add("security", tls == QLatin1String("tls") ? QStringLiteral("tls") : QStringLiteral("none"));
    add("sni", sni);
    if (!id.isEmpty()) {
        endpoint.userId = id;
    }
    return endpoint;
}

std::pair<std::optional<QString>, std::optional<QString>> splitMethod(const QString& text) {
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0) {
        return {};
    }
    return {text.left(colon), text.mid(colon + 1)};
}

std::optional<Endpoint> readShadowsocksEndpoint(QStringView link) {
    std::optional<QString> method;
    std::optional<QString> password;
    QString host;
    int port = -1;

    // Standard form: method and password in the user info, in plain text or Base64.
    if (auto uri = LinkUri::parse(link); uri && !uri->host.isEmpty() && uri->port > 0) {
        if (uri->userInfo.contains(u':')) {
            std::tie(method, password) = splitMethod(uri->userInfo);
        } else if (!uri->userInfo.isEmpty()) {
            if (const auto decoded = ProfileFactory::decodeFlexible(uri->userInfo)) {
                std::tie(method, password) = splitMethod(*decoded);
            }
        }
        host = std::move(uri->host);
        port = uri->port;
    } else {
        // Legacy form: everything up to the name is Base64 of method:password@host:port.
        QStringView encoded = link.mid(5);
        if (const qsizetype hash = encoded.indexOf(u'#'); hash >= 0) {
            encoded = encoded.left(hash);
        }
        const auto decoded = ProfileFactory::decodeFlexible(encoded);
        if (!decoded) {
            return std::nullopt;
        }
        auto inner = LinkUri::parse(QString(QStringLiteral("ss://") + *decoded));
        if (!inner || inner->host.isEmpty() || inner->port < 0) {
            return std::nullopt;
        }
        if (inner->userInfo.contains(u':')) {
            std::tie(method, password) = splitMethod(inner->userInfo);
        }
        host = std::move(inner->host);
        port = inner->port;
    }

    Endpoint endpoint;
    endpoint.host = std::move(host);
    endpoint.port = port;
    if (method) {
        endpoint.query.append({QStringLiteral("method"), *method});
    }
    const std::optional<QString>& credential = method ? method : password;
    if (credential && !credential->isEmpty()) {
        endpoint.userId = *credential;
    }
    // The name is the link's own fragment in both forms.
    if (const qsizetype hash = link.indexOf(u'#'); hash >= 0) {
        endpoint.name = LinkUri::decodeComponent(link.mid(hash + 1));
    }
    return endpoint;
}

std::optional<Endpoint> readEndpoint(ProfileProtocol protocol, QStringView link) {
    switch (protocol) {
    case ProfileProtocol::vmess:
        return readVmessEndpoint(link);
    case ProfileProtocol::shadowsocks:
        return readShadowsocksEndpoint(link);
    case ProfileProtocol::vless:
    case ProfileProtocol::hysteria2:
    case ProfileProtocol::trojan:
    case ProfileProtocol::tuic:
        return readUriEndpoint(link);
    }
    return std::nullopt;
}

} // namespace

std::optional<ProfileProtocol> ProfileFactory::protocolOfLink(QStringView text) {
    for (const LinkPrefix& entry : linkPrefixes) {
        if (text.startsWith(QStringView(entry.prefix))) {
            return entry.protocol;
        }
    }
    return std::nullopt;
}

QList<QStringView> ProfileFactory::scanLinks(QStringView text) {
    QList<QStringView> links;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0) {
            end = text.size();
        }
        const QStringView line = text.mid(start, end - start).trimmed();
        if (protocolOfLink(line)) {
            links.append(line);
        }
        start = end + 1;
    }
    return links;
}

std::optional<QString> ProfileFactory::decodeBody(QStringView text) {
    QString compact(text.size(), Qt::Uninitialized);
    QChar* dst = compact.data();
    for (QChar c : text) {
        if (!c.isSpace()) {
            *dst++ = c;
        }
    }
    compact.truncate(dst - compact.constData());
    // Letters, digits, "+/_-", then nothing but "=" to the end (the decoder checks the
    // alphabet).
    qsizetype body = compact.size();
    while (body > 0 && compact[body - 1] == u'=') {
        --body;
    }
    if (compact.size() < 8 || body == 0) {
        return std::nullopt;
    }
    const auto bytes = decodeBase64(compact);
    if (!bytes) {
        return std::nullopt;
    }
    return decodeUtf8Strict(*bytes);
}

std::optional<QString> ProfileFactory::decodeFlexible(QStringView text) {
    const QStringView trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    const auto bytes = decodeBase64(trimmed);
    if (!bytes) {
        return std::nullopt;
    }
    return decodeUtf8Strict(*bytes);
}

QString ProfileFactory::canonicalQuery(QList<std::pair<QString, QString>> items) {
    // Stable, so the values of one name keep their order in the link.
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    qsizetype size = 0;
    for (const auto& [name, value] : items) {
        size += name.size() + value.size() + 2;
    }
    QString out;
    out.reserve(size);
    for (qsizetype i = 0; i < items.size(); ++i) {
        const bool sameName = i > 0 && items[i].first == items[i - 1].first;
        if (sameName) {
            out += QLatin1Char(',');
        } else {
            if (i > 0) {
                out += QLatin1Char('&');
            }
            out += items[i].first;
            out += QLatin1Char('=');
        }
        out += items[i].second;
    }
    return out;
}

QString ProfileFactory::profileId(const std::optional<QString>& subscriptionId,
                                  ProfileProtocol protocol, const QString& host, int port,
                                  const std::optional<QString>& userId,
                                  const QString& canonicalQuery) {
    const QString prefix = subscriptionId && !subscriptionId->isEmpty() ? *subscriptionId
                                                                        : QStringLiteral("k");
    QString id;
    id.reserve(prefix.size() + host.size() + canonicalQuery.size() + 48);
    id += prefix;
    id += QLatin1Char('-');
    id += protocolName(protocol);
    id += QLatin1Char('-');
    id += host;
    id += QLatin1Char('-');
    id += QString::number(port);
    id += QLatin1Char('-');
    if (userId) {
        id += *userId;
    }
    id += QLatin1Char('-');
    id += canonicalQuery;
    // Ids become core tags and map keys: only ASCII letters, digits, "_" and "-" stay.
    for (QChar& c : id) {
        const char16_t u = c.unicode();
        const bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                          u == '_' || u == '-';
        if (!keep) {
            c = u'-';
        }
    }
    return id;
}

std::optional<Profile> ProfileFactory::fromLink(QStringView link, const Origin& origin,
                                                const QString& fallbackName) {
    const auto protocol = protocolOfLink(link);
    if (!protocol) {
        return std::nullopt;
    }
    auto endpoint = readEndpoint(*protocol, link);
    if (!endpoint || endpoint->host.isEmpty() || endpoint->port <= 0) {
        return std::nullopt;
    }
    QString name = endpoint->name.isEmpty() ? fallbackName : std::move(endpoint->name);
    QString id = profileId(origin.subscriptionId, *protocol, endpoint->host, endpoint->port,
                           endpoint->userId, canonicalQuery(std::move(endpoint->query)));
    return Profile(std::move(id), name, *protocol, std::move(endpoint->host), endpoint->port,
                   std::move(endpoint->userId), true, link.toString(), origin.expiresAt, name,
                   origin.subscriptionUrl, origin.subscriptionId);
}

QList<Profile> ProfileFactory::fromAllKeys(const QString& text, const Origin& origin) {
    const QStringView trimmed = QStringView(text).trimmed();
    QList<QStringView> links = scanLinks(trimmed);
    std::optional<QString> decoded; // owns the lines when the body was Base64
    if (links.isEmpty()) {
        decoded = decodeBody(trimmed);
        if (!decoded) {
            return {};
        }
        links = scanLinks(*decoded);
    }
    const QString fallbackName = L10n::instance().s().profileNewName();
    QList<Profile> profiles;
    profiles.reserve(links.size());
    for (QStringView link : links) {
        if (auto profile = fromLink(link, origin, fallbackName)) {
            profiles.append(std::move(*profile));
        }
    }
    return profiles;
}
