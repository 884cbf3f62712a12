// The fast share-link readers: the common shapes of links, read with views and without
// intermediate lists. Whatever they are not sure about they leave to the general reader.
#include "features/profiles/link_base64.h"
#include "features/profiles/link_scan.h"
#include "features/profiles/link_uri.h"
#include "features/profiles/profile_factory.h"
#include "features/profiles/profile_id.h"

namespace {

using FastResult = ProfileFactory::FastResult;

FastResult usable(std::optional<Profile> profile) {
    return {true, std::move(profile)};
}

// The profile is built in its place in the result, which the caller moves once into its
// list: a profile is big enough for each move on the way out to show.
FastResult makeProfile(ProfileProtocol protocol, QStringView link,
                       const ProfileFactory::Origin& origin, const QString& fallbackName,
                       QString host, int port, std::optional<QString> userId, QueryViews& query,
                       QString name) {
    if (name.isEmpty()) {
        name = fallbackName;
    }
    QString id = ProfileIds::fromItems(origin.subscriptionId, protocol, host, port, userId, query);
    FastResult result;
    result.sure = true;
    result.profile.emplace(std::move(id), name, protocol, std::move(host), port, std::move(userId),
                           true, link.toString(), origin.expiresAt, name, origin.subscriptionUrl,
                           origin.subscriptionId);
    return result;
}

FastResult fastUriLink(ProfileProtocol protocol, QStringView link,
                       const ProfileFactory::Origin& origin, const QString& fallbackName) {
    LinkUriSplit parts = LinkUri::split(link);
    if (!parts.sure) {
        return {};
    }
    if (parts.host.isEmpty() || parts.port <= 0) {
        return usable(std::nullopt);
    }
    QueryViews query;
    QueryScratch decoded(parts.query.size());
    if (!parts.query.isNull()) {
        LinkUri::forEachQueryItem(parts.query, decoded,
                                  [&query](QStringView name, QStringView value) {
                                      query.append({name, value});
                                  });
    }
    // The general reader decodes these parts with QUrl.
    bool unusual = decoded.unusual();
    QString name =
        parts.fragment.isNull() ? QString() : LinkUri::decodeComponent(parts.fragment, &unusual);
    if (unusual) {
        return {};
    }
    std::optional<QString> userId;
    if (!parts.userInfo.isEmpty()) {
        userId = std::move(parts.userInfo);
    }
    return makeProfile(protocol, link, origin, fallbackName, std::move(parts.host), parts.port,
                       std::move(userId), query, std::move(name));
}

FastResult fastShadowsocksLink(QStringView link, const ProfileFactory::Origin& origin,
                               const QString& fallbackName) {
    LinkUriSplit parts = LinkUri::split(link);
    // The legacy form, and whatever the splitter leaves to QUrl, is the general reader's.
    if (!parts.sure || parts.host.isEmpty() || parts.port <= 0) {
        return {};
    }
    // The method is what comes before the first ":" of the user info, in plain text or
    // Base64; the password only stands in for it where there is none, and then there is
    // no password either.
    std::optional<QStringView> method;
    LinkBase64::DecodedStorage storage;
    auto methodOf = [&method](QStringView credentials) {
        if (const qsizetype colon =
                LinkScan::findFirstOf<u':'>(credentials.utf16(), credentials.size());
            colon >= 0) {
            method = credentials.left(colon);
        }
    };
    const QStringView userInfo = parts.userInfo;
    if (LinkScan::findFirstOf<u':'>(userInfo.utf16(), userInfo.size()) >= 0) {
        methodOf(userInfo);
    } else if (!userInfo.isEmpty()) {
        if (const auto decoded = LinkBase64::decodeFlexibleView(userInfo, storage)) {
            methodOf(*decoded);
        }
    }
    QueryViews query;
    std::optional<QString> userId;
    if (method) {
        query.append({QStringView(u"method"), *method});
        if (!method->isEmpty()) {
            userId = method->toString();
        }
    }
    // "ss://" holds no "#": the splitter's fragment starts after the link's first one.
    QString name = parts.fragment.isNull() ? QString() : LinkUri::decodeComponent(parts.fragment);
    return makeProfile(ProfileProtocol::shadowsocks, link, origin, fallbackName,
                       std::move(parts.host), parts.port, std::move(userId), query,
                       std::move(name));
}

// The members of a vmess object the profile needs, as views into the decoded text.
struct VmessFields {
    std::optional<QStringView> add, host, port, id, path, net, type, tls, sni, ps;

    void set(QStringView key, std::optional<QStringView> value) {
        struct Member {
            QStringView name;
            std::optional<QStringView> VmessFields::*field;
        };
        static constexpr Member members[] = {
            {u"add", &VmessFields::add},   {u"host", &VmessFields::host},
            {u"port", &VmessFields::port}, {u"id", &VmessFields::id},
            {u"path", &VmessFields::path}, {u"net", &VmessFields::net},
            {u"type", &VmessFields::type}, {u"tls", &VmessFields::tls},
            {u"sni", &VmessFields::sni},   {u"ps", &VmessFields::ps}};
        std::optional<QStringView>* field = nullptr;
        for (const Member& member : members) {
            if (key.size() == member.name.size() &&
                std::equal(key.utf16(), key.utf16() + key.size(), member.name.utf16())) {
                field = &(this->*member.field);
                break;
            }
        }
        if (field) {
            // A repeated member: the JSON library keeps the last value.
            *field = value;
        }
    }
};

// One flat JSON object whose values are strings without escapes, unsigned integers that
// are their own text, true, false or null. Anything else (escapes, other numbers, nested
// values, a byte-order mark, any syntax error) is left to the JSON library, which also
// decides what an invalid text yields. Every value is taken as its text, as the general
// reader takes a value's dump, and null as absent.
bool scanVmessJson(QStringView t, VmessFields& fields) {
    const qsizetype n = t.size();
    qsizetype i = 0;
    auto skipSpace = [&] {
        while (i < n && (t[i] == u' ' || t[i] == u'\t' || t[i] == u'\n' || t[i] == u'\r')) {
            ++i;
        }
    };
    auto string = [&](QStringView& out) {
        const qsizetype start = ++i;
        while (i < n) {
            const char16_t c = t[i].unicode();
            if (c == u'"') {
                out = t.mid(start, i - start);
                ++i;
                return true;
            }
            if (c == u'\\' || c < 0x20) {
                return false;
            }
            ++i;
        }
        return false;
    };
    skipSpace();
    if (i >= n || t[i] != u'{') {
        return false;
    }
    ++i;
    skipSpace();
    if (i < n && t[i] == u'}') {
        ++i;
    } else {
        for (;;) {
            QStringView key;
            if (i >= n || t[i] != u'"' || !string(key)) {
                return false;
            }
            skipSpace();
            if (i >= n || t[i] != u':') {
                return false;
            }
            ++i;
            skipSpace();
            if (i >= n) {
                return false;
            }
            const QStringView rest = t.mid(i);
            std::optional<QStringView> value;
            if (t[i] == u'"') {
                QStringView text;
                if (!string(text)) {
                    return false;
                }
                value = text;
            } else if (t[i] >= u'0' && t[i] <= u'9') {
                const qsizetype start = i;
                while (i < n && t[i] >= u'0' && t[i] <= u'9') {
                    ++i;
                }
                const qsizetype length = i - start;
                // Leading zeros are invalid JSON; fractions, exponents and integers beyond
                // 64 bits are written differently by the library.
                if (length > 18 || (length > 1 && t[start] == u'0') ||
                    (i < n && (t[i] == u'.' || t[i] == u'e' || t[i] == u'E'))) {
                    return false;
                }
                value = t.mid(start, length);
            } else if (rest.startsWith(u"true")) {
                value = rest.left(4);
                i += 4;
            } else if (rest.startsWith(u"false")) {
                value = rest.left(5);
                i += 5;
            } else if (rest.startsWith(u"null")) {
                i += 4;
            } else {
                return false;
            }
            fields.set(key, value);
            skipSpace();
            if (i >= n) {
                return false;
            }
            if (t[i] == u',') {
                ++i;
                skipSpace();
                continue;
            }
            if (t[i] == u'}') {
                ++i;
                break;
            }
            return false;
        }
    }
    skipSpace();
    return i == n;
}

FastResult fastVmessLink(QStringView link, const ProfileFactory::Origin& origin,
                         const QString& fallbackName) {
    LinkBase64::DecodedStorage storage;
    const auto decoded = LinkBase64::decodeFlexibleView(link.mid(8), storage);
    if (!decoded) {
        return usable(std::nullopt);
    }
    VmessFields fields;
    if (!scanVmessJson(*decoded, fields)) {
        return {};
    }
    auto text = [](const std::optional<QStringView>& value) {
        return value.value_or(QStringView(u""));
    };
    const QStringView host = fields.add ? *fields.add : text(fields.host);
    int port = -1;
    if (const QStringView digits = text(fields.port); !digits.isEmpty() && digits.size() <= 5) {
        port = 0;
        for (QChar c : digits) {
            if (c < u'0' || c > u'9') {
                port = -1;
                break;
            }
            port = port * 10 + (c.unicode() - '0');
        }
        if (port > 65535) {
            port = -1;
        }
    }
    if (host.isEmpty() || port <= 0) {
        return usable(std::nullopt);
    }
    const QStringView id = text(fields.id);
    const QStringView network = fields.net    ? *fields.net
                                : fields.type ? *fields.type
                                              : QStringView(u"tcp");
    QueryViews query;
    auto add = [&query](QStringView name, QStringView value) {
        if (!value.isEmpty()) {
            query.append({name, value});
        }
    };
    add(u"id", id);
    add(u"path", text(fields.path));
    add(u"type", network);
    add(u"security", text(fields.tls) == u"tls" ? QStringView(u"tls") : QStringView(u"none"));
    add(u"sni", text(fields.sni));
    std::optional<QString> userId;
    if (!id.isEmpty()) {
        userId = id.toString();
    }
    return makeProfile(ProfileProtocol::vmess, link, origin, fallbackName, host.toString(), port,
                       std::move(userId), query, text(fields.ps).toString());
}

} // namespace

ProfileFactory::FastResult ProfileFactory::fromLinkFast(QStringView link, const Origin& origin,
                                                        const QString& fallbackName) {
    const auto protocol = protocolOfLink(link);
    if (!protocol) {
        return usable(std::nullopt);
    }
    switch (*protocol) {
    case ProfileProtocol::vmess:
        return fastVmessLink(link, origin, fallbackName);
    case ProfileProtocol::shadowsocks:
        return fastShadowsocksLink(link, origin, fallbackName);
    case ProfileProtocol::vless:
    case ProfileProtocol::hysteria2:
    case ProfileProtocol::trojan:
    case ProfileProtocol::tuic:
        return fastUriLink(*protocol, link, origin, fallbackName);
    }
    return {};
}
