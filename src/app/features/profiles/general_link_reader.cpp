// The general share-link reader: every shape of link, through QUrl (LinkUri::parseWithQUrl)
// and the JSON library. It shares with the fast readers only the id, the Base64 decoding and
// the percent-decoding of a Shadowsocks name, so that the equivalence checks compare two
// readers.
#include "features/profiles/link_uri.h"
#include "features/profiles/profile_factory.h"
#include "features/profiles/profile_id.h"
#include "features/profiles/vmess_body.h"

#include <tuple>

namespace {

// What one link yields before it becomes a profile.
struct Endpoint {
    QString host;
    // Stays -1 until a reader finds a port; a profile needs one above zero.
    int port = -1;
    std::optional<QString> userId;
    QList<LinkUri::QueryItem> query;
    QString name;
};

// Passes host and port on unchecked: fromLinkGeneral refuses an empty host or a port that is not
// above zero.
std::optional<Endpoint> readUriEndpoint(QStringView link) {
    auto uri = LinkUri::parseWithQUrl(link);
    if (!uri) {
        return std::nullopt;
    }
    Endpoint endpoint;
    endpoint.host = std::move(uri->host);
    endpoint.port = uri->port;
    // An empty user info leaves the user id absent instead of storing an empty string, and the id
    // is computed from that.
    if (!uri->userInfo.isEmpty()) {
        endpoint.userId = std::move(uri->userInfo);
    }
    endpoint.query = std::move(uri->queryItems);
    endpoint.name = std::move(uri->fragment);
    return endpoint;
}

// Accepts ASCII digits only, so a sign or a space gives -1. "00443" gives 443, "70000" gives -1,
// and "0" gives 0, which the caller refuses.
int portFromText(const QString& text) {
    // Five digits reach 99999 at most, so the sum below cannot overflow an int.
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
    const auto body = VmessBody::fromLink(link);
    if (!body) {
        return std::nullopt;
    }
    Endpoint endpoint;
    // "host" stands in only when "add" has no value at all. An "add" that is present but empty
    // leaves the host empty, and the link is refused below.
    endpoint.host = body->find("add").value_or(body->text("host"));
    endpoint.port = portFromText(body->text("port"));
    const QString id = body->text("id");
    const QString path = body->text("path");
    // The same rule in two steps: "net" wins over "type", and "tcp" is used when neither has a
    // value.
    const QString network =
        body->find("net").value_or(body->find("type").value_or(QStringLiteral("tcp")));
    const QString tls = body->text("tls");
    const QString sni = body->text("sni");
    endpoint.name = body->text("ps");
    if (endpoint.host.isEmpty() || endpoint.port <= 0) {
        return std::nullopt;
    }
    // Empty values stay out of the query, and so out of the id computed from it.
    auto add = [&](const char* name, const QString& text) {
        if (!text.isEmpty()) {
            endpoint.query.append({QString::fromLatin1(name), text});
        }
    };
    add("id", id);
    add("path", path);
    add("type", network);
    // Only the exact text "tls" counts; anything else, an empty value included, is recorded as
    // "none".
    add("security", tls == QLatin1String("tls") ? QStringLiteral("tls") : QStringLiteral("none"));
    add("sni", sni);
    if (!id.isEmpty()) {
        endpoint.userId = id;
    }
    return endpoint;
}

// Splits at the first colon, so a password may hold more of them: "aes-256-gcm:a:b" gives
// "aes-256-gcm" and "a:b". Without a colon both parts are absent, so the two are set together or
// not at all.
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
    if (auto uri = LinkUri::parseWithQUrl(link); uri && !uri->host.isEmpty() && uri->port > 0) {
        // A colon marks plain text, as the Base64 alphabet has none. If the decoding fails or its
        // text has no colon, the method stays absent and the link still yields an endpoint.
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
        // The name has to go before decoding: "#" is no Base64 character and would make the whole
        // text invalid.
        if (const qsizetype hash = encoded.indexOf(u'#'); hash >= 0) {
            encoded = encoded.left(hash);
        }
        const auto decoded = ProfileFactory::decodeFlexible(encoded);
        if (!decoded) {
            return std::nullopt;
        }
        auto inner = LinkUri::parseWithQUrl(QString(QStringLiteral("ss://") + *decoded));
        // Port 0 passes here and is refused later by fromLinkGeneral.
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
    // The method, when there is one, becomes the user id as well as a query item. An empty method
    // leaves the user id absent but still stands in the query.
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
    // A protocol without a case above yields no endpoint, and so no profile.
    return std::nullopt;
}

} // namespace

std::optional<Profile> ProfileFactory::fromLinkGeneral(QStringView link, const Origin& origin,
                                                       const QString& fallbackName) {
    const auto protocol = protocolOfLink(link);
    if (!protocol) {
        return std::nullopt;
    }
    auto endpoint = readEndpoint(*protocol, link);
    // The last check for all protocols, since the URI and Shadowsocks readers can return an
    // endpoint without a usable host or port.
    if (!endpoint || endpoint->host.isEmpty() || endpoint->port <= 0) {
        return std::nullopt;
    }
    QString name = endpoint->name.isEmpty() ? fallbackName : std::move(endpoint->name);
    // Must come before the profile is built, because the host and the user id are moved away
    // there. The name takes no part, so renaming a link keeps its id.
    QString id = profileId(origin.subscriptionId, *protocol, endpoint->host, endpoint->port,
                           endpoint->userId, canonicalQuery(std::move(endpoint->query)));
    // The name is passed twice and therefore copied, and the link is kept whole as it was read.
    return Profile(std::move(id), name, *protocol, std::move(endpoint->host), endpoint->port,
                   std::move(endpoint->userId), true, link.toString(), origin.expiresAt, name,
                   origin.subscriptionUrl, origin.subscriptionId);
}
