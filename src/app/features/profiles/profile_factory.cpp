#include "features/profiles/profile_factory.h"

#include "features/profiles/link_uri.h"
#include "l10n/l10n.h"

#include <QStringDecoder>
#include <QVarLengthArray>
#include <QtEndian>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <array>
#include <tuple>

namespace {

struct LinkPrefix {
    QStringView prefix;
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

// A query item as views: into the link, or into decoded copies that outlive its use.
struct QueryView {
    QStringView name;
    QStringView value;
};
using QueryViews = QVarLengthArray<QueryView, 24>;

constexpr const char16_t* protocolNames[] = {u"vless", u"hysteria2", u"trojan", u"tuic", u"shadowsocks", u"vmess"};

QStringView protocolNameView(ProfileProtocol protocol) {
    return QStringView(protocolNames[int(protocol)]);
}

// Ids are put together in a stack buffer and copied into their QString once: appending
// piece by piece to a QString costs a library call per piece.
using TextBuffer = QVarLengthArray<char16_t, 512>;

void put(TextBuffer& out, QStringView text) {
    out.append(text.utf16(), text.size());
}

void put(TextBuffer& out, char16_t c) {
    out.append(c);
}

// Code-unit order, as QString's operator< has it.
bool lessByName(const QueryView& a, const QueryView& b) {
    return std::lexicographical_compare(a.name.utf16(), a.name.utf16() + a.name.size(), b.name.utf16(),
                                        b.name.utf16() + b.name.size());
}

bool sameText(QStringView a, QStringView b) {
    return a.size() == b.size() && std::equal(a.utf16(), a.utf16() + a.size(), b.utf16());
}

// name=value[,value...] joined by "&", sorted by name; stable, so the values of one name
// keep their order in the link.
void appendCanonicalQuery(TextBuffer& out, QueryViews& items) {
    if (items.size() <= 24) {
        // The usual handful of items: an insertion sort, stable and without a buffer.
        for (qsizetype i = 1; i < items.size(); ++i) {
            const QueryView item = items[i];
            qsizetype j = i;
            for (; j > 0 && lessByName(item, items[j - 1]); --j) {
                items[j] = items[j - 1];
            }
            items[j] = item;
        }
    } else {
        std::stable_sort(items.begin(), items.end(), lessByName);
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0 && sameText(items[i].name, items[i - 1].name)) {
            put(out, u',');
        } else {
            if (i > 0) {
                put(out, u'&');
            }
            put(out, items[i].name);
            put(out, u'=');
        }
        put(out, items[i].value);
    }
}

void appendIdHead(TextBuffer& id, const std::optional<QString>& subscriptionId, ProfileProtocol protocol,
                  QStringView host, int port, const std::optional<QString>& userId) {
    if (subscriptionId && !subscriptionId->isEmpty()) {
        put(id, *subscriptionId);
    } else {
        put(id, u'k');
    }
    put(id, u'-');
    put(id, protocolNameView(protocol));
    put(id, u'-');
    put(id, host);
    put(id, u'-');
    char16_t digits[12];
    qsizetype count = 0;
    // Ports are positive here, but the public profileId takes any int.
    long long value = port;
    const bool negative = value < 0;
    if (negative) {
        value = -value;
    }
    do {
        digits[count++] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value > 0);
    if (negative) {
        digits[count++] = u'-';
    }
    std::reverse(digits, digits + count);
    put(id, QStringView(digits, count));
    put(id, u'-');
    if (userId) {
        put(id, *userId);
    }
    put(id, u'-');
}

// Ids become core tags and map keys: only ASCII letters, digits, "_" and "-" stay.
QString sanitizedId(const TextBuffer& buffer) {
    static const auto kept = [] {
        std::array<bool, 128> table{};
        for (char16_t u = 0; u < 128; ++u) {
            table[u] = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
                       u == '-';
        }
        return table;
    }();
    QString id(buffer.size(), Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(id.data());
    const char16_t* src = buffer.constData();
    const qsizetype n = buffer.size();
    qsizetype i = 0;
#if defined(__SSE2__)
    // Eight units at a time: kept where they fall in one of the allowed ranges, else "-".
    auto inRange = [](__m128i v, short low, short high) {
        return _mm_and_si128(_mm_cmpgt_epi16(v, _mm_set1_epi16(short(low - 1))),
                             _mm_cmplt_epi16(v, _mm_set1_epi16(short(high + 1))));
    };
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        // Signed compares: units of 0x8000 and above read as negative and match no range.
        const __m128i keep = _mm_or_si128(
            _mm_or_si128(inRange(v, 'a', 'z'), inRange(v, 'A', 'Z')),
            _mm_or_si128(inRange(v, '0', '9'), _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16('_')),
                                                            _mm_cmpeq_epi16(v, _mm_set1_epi16('-')))));
        const __m128i out = _mm_or_si128(_mm_and_si128(keep, v), _mm_andnot_si128(keep, _mm_set1_epi16('-')));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), out);
    }
#endif
    for (; i < n; ++i) {
        const char16_t u = src[i];
        d[i] = u < 128 && kept[u] ? u : u'-';
    }
    return id;
}

QString idFromItems(const std::optional<QString>& subscriptionId, ProfileProtocol protocol, QStringView host,
                    int port, const std::optional<QString>& userId, QueryViews& items) {
    TextBuffer id;
    appendIdHead(id, subscriptionId, protocol, host, port, userId);
    appendCanonicalQuery(id, items);
    return sanitizedId(id);
}

// Base64 values of ASCII, with the URL-safe "-" and "_" standing for "+" and "/".
constexpr signed char base64Invalid = -1;
constexpr signed char base64Pad = -2;
constexpr signed char base64Space = -3;

struct Base64Table {
    signed char value[128];
    Base64Table() {
        for (int u = 0; u < 128; ++u) {
            value[u] = QChar(char16_t(u)).isSpace() ? base64Space : base64Invalid;
        }
        for (int i = 0; i < 26; ++i) {
            value['A' + i] = char(i);
            value['a' + i] = char(26 + i);
        }
        for (int i = 0; i < 10; ++i) {
            value['0' + i] = char(52 + i);
        }
        value[int('+')] = value[int('-')] = 62;
        value[int('/')] = value[int('_')] = 63;
        value[int('=')] = base64Pad;
        // The same values placed where they go in a 24-bit quantum, one table per position
        // of the four characters, indexed by the narrowed code unit. Anything that is not a
        // plain digit (padding and whitespace included) sets bit 31 so that one test over
        // a whole block sends it to the careful loop.
        for (int u = 0; u < 256; ++u) {
            const int v = u < 128 ? value[u] : base64Invalid;
            for (int k = 0; k < 4; ++k) {
                placed[k][u] = v < 0 ? 0x80000000u : quint32(v) << (18 - 6 * k);
            }
        }
    }
    quint32 placed[4][256];
};

// Standard Base64 where "-" and "_" stand for "+" and "/"; missing padding is supplied.
// Padding may only end the text and never makes a quantum of one character valid. With
// `skipSpace`, every whitespace character is left out first (a whole body); without, it
// makes the text invalid. `minLength` counts the characters that are left, padding included.
std::optional<QByteArray> decodeBase64(QStringView text, bool skipSpace = false, qsizetype minLength = 0) {
    static const Base64Table table;
    // Two bytes of slack for the eight-byte stores of the block loop.
    QByteArray out(text.size() * 3 / 4 + 5, Qt::Uninitialized);
    char* dst = out.data();
    quint32 buffer = 0;
    int bits = 0;
    qsizetype length = 0;  // characters before the padding
    qsizetype padding = 0;
    const char16_t* src = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
#if defined(__SSE2__)
        // Eight plain characters, two whole quanta, at a time while no padding has been seen
        // and the bits are aligned on a quantum. Units above 0xFF saturate to 0xFF when
        // narrowed, which the tables mark as not plain, as they do everything else that needs
        // the careful loop below.
        if (bits == 0 && padding == 0) {
            while (i + 8 <= n) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
                quint64 b;
                _mm_storel_epi64(reinterpret_cast<__m128i*>(&b), _mm_packus_epi16(v, v));
                const quint32 q0 = table.placed[0][b & 0xFF] | table.placed[1][(b >> 8) & 0xFF] |
                                   table.placed[2][(b >> 16) & 0xFF] | table.placed[3][(b >> 24) & 0xFF];
                const quint32 q1 = table.placed[0][(b >> 32) & 0xFF] | table.placed[1][(b >> 40) & 0xFF] |
                                   table.placed[2][(b >> 48) & 0xFF] | table.placed[3][b >> 56];
                if ((q0 | q1) & 0x80000000u) {
                    break;
                }
                // Six bytes, most significant first; the two extra bytes of the store are
                // overwritten by the next one or lie in the buffer's slack.
                const quint64 word = qToBigEndian((quint64(q0) << 40) | (quint64(q1) << 16));
                std::memcpy(dst, &word, 8);
                dst += 6;
                length += 8;
                i += 8;
            }
        }
#endif
        // Four plain characters at a time while no padding has been seen.
        while (padding == 0 && i + 4 <= n && (src[i] | src[i + 1] | src[i + 2] | src[i + 3]) < 128) {
            const int a = table.value[src[i]];
            const int b = table.value[src[i + 1]];
            const int c = table.value[src[i + 2]];
            const int d = table.value[src[i + 3]];
            if ((a | b | c | d) < 0) {
                break;
            }
            buffer = (buffer << 24) | quint32(a << 18 | b << 12 | c << 6 | d);
            dst[0] = char((buffer >> (bits + 16)) & 0xFF);
            dst[1] = char((buffer >> (bits + 8)) & 0xFF);
            dst[2] = char((buffer >> bits) & 0xFF);
            dst += 3;
            length += 4;
            i += 4;
        }
        if (i >= n) {
            break;
        }
        const QChar c(src[i]);
        const char16_t u = c.unicode();
        const int value = u < 128 ? table.value[u] : (skipSpace && c.isSpace() ? base64Space : base64Invalid);
        if (value >= 0) {
            // After "=" only more "=" (and, in a body, whitespace) may follow.
            if (padding > 0) {
                return std::nullopt;
            }
            ++length;
            buffer = (buffer << 6) | quint32(value);
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                *dst++ = char((buffer >> bits) & 0xFF);
            }
        } else if (value == base64Pad) {
            ++padding;
        } else if (value != base64Space || !skipSpace) {
            return std::nullopt;
        }
    }
    const qsizetype total = length + padding;
    // After supplying the missing "=", the padded text must be a whole number of quanta
    // with at most two "=" in the last one.
    const qsizetype padded = (total + 3) / 4 * 4;
    if (total < minLength || padded - length > 2 || length % 4 == 1) {
        return std::nullopt;
    }
    out.truncate(dst - out.constData());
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


// ---- The fast readers: the common shapes of links, read with views. ----

using FastResult = ProfileFactory::FastResult;

FastResult usable(std::optional<Profile> profile) {
    return {true, std::move(profile)};
}

Profile makeProfile(ProfileProtocol protocol, QStringView link, const ProfileFactory::Origin& origin,
                    const QString& fallbackName, QString host, int port, std::optional<QString> userId,
                    QueryViews& query, QString name) {
    if (name.isEmpty()) {
        name = fallbackName;
    }
    QString id = idFromItems(origin.subscriptionId, protocol, host, port, userId, query);
    return Profile(std::move(id), name, protocol, std::move(host), port, std::move(userId), true,
                   link.toString(), origin.expiresAt, name, origin.subscriptionUrl, origin.subscriptionId);
}

FastResult fastUriLink(ProfileProtocol protocol, QStringView link, const ProfileFactory::Origin& origin,
                       const QString& fallbackName) {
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
                                  [&query](QStringView name, QStringView value) { query.append({name, value}); });
    }
    std::optional<QString> userId;
    if (!parts.userInfo.isEmpty()) {
        userId = std::move(parts.userInfo);
    }
    QString name = parts.fragment.isNull() ? QString() : LinkUri::decodeComponent(parts.fragment);
    return usable(makeProfile(protocol, link, origin, fallbackName, std::move(parts.host), parts.port,
                              std::move(userId), query, std::move(name)));
}

FastResult fastShadowsocksLink(QStringView link, const ProfileFactory::Origin& origin, const QString& fallbackName) {
    LinkUriSplit parts = LinkUri::split(link);
    // The legacy form, and whatever the splitter leaves to QUrl, is the general reader's.
    if (!parts.sure || parts.host.isEmpty() || parts.port <= 0) {
        return {};
    }
    std::optional<QString> method;
    std::optional<QString> password;
    if (parts.userInfo.contains(u':')) {
        std::tie(method, password) = splitMethod(parts.userInfo);
    } else if (!parts.userInfo.isEmpty()) {
        if (const auto decoded = ProfileFactory::decodeFlexible(parts.userInfo)) {
            std::tie(method, password) = splitMethod(*decoded);
        }
    }
    QueryViews query;
    if (method) {
        query.append({QStringView(u"method"), *method});
    }
    std::optional<QString> userId;
    const std::optional<QString>& credential = method ? method : password;
    if (credential && !credential->isEmpty()) {
        userId = *credential;
    }
    QString name;
    if (const qsizetype hash = link.indexOf(u'#'); hash >= 0) {
        name = LinkUri::decodeComponent(link.mid(hash + 1));
    }
    return usable(makeProfile(ProfileProtocol::shadowsocks, link, origin, fallbackName, std::move(parts.host),
                              parts.port, std::move(userId), query, std::move(name)));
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
            {u"add", &VmessFields::add}, {u"host", &VmessFields::host}, {u"port", &VmessFields::port},
            {u"id", &VmessFields::id},   {u"path", &VmessFields::path}, {u"net", &VmessFields::net},
            {u"type", &VmessFields::type}, {u"tls", &VmessFields::tls}, {u"sni", &VmessFields::sni},
            {u"ps", &VmessFields::ps}};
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

FastResult fastVmessLink(QStringView link, const ProfileFactory::Origin& origin, const QString& fallbackName) {
    const auto decoded = ProfileFactory::decodeFlexible(link.mid(8));
    if (!decoded) {
        return usable(std::nullopt);
    }
    VmessFields fields;
    if (!scanVmessJson(*decoded, fields)) {
        return {};
    }
    auto text = [](const std::optional<QStringView>& value) { return value.value_or(QStringView(u"")); };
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
    const QStringView network = fields.net ? *fields.net : fields.type ? *fields.type : QStringView(u"tcp");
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
    return usable(makeProfile(ProfileProtocol::vmess, link, origin, fallbackName, host.toString(), port,
                              std::move(userId), query, text(fields.ps).toString()));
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

std::optional<ProfileProtocol> ProfileFactory::protocolOfLink(QStringView text) {
    // Every line of a body and every link come through here: a plain comparison of code
    // units, without a call into the library per prefix.
    for (const LinkPrefix& entry : linkPrefixes) {
        if (text.size() >= entry.prefix.size() &&
            std::equal(entry.prefix.utf16(), entry.prefix.utf16() + entry.prefix.size(), text.utf16())) {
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
    // Whitespace removed, at least eight characters left, letters, digits, "+/_-" and
    // nothing but "=" after them (an all-"=" text has no quantum and fails).
    const auto bytes = decodeBase64(text, true, 8);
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
    QueryViews views;
    views.reserve(items.size());
    for (const auto& [name, value] : items) {
        views.append({name, value});
    }
    TextBuffer out;
    appendCanonicalQuery(out, views);
    return QString(reinterpret_cast<const QChar*>(out.constData()), out.size());
}

QString ProfileFactory::profileId(const std::optional<QString>& subscriptionId,
                                  ProfileProtocol protocol, const QString& host, int port,
                                  const std::optional<QString>& userId,
                                  const QString& canonicalQuery) {
    TextBuffer id;
    appendIdHead(id, subscriptionId, protocol, host, port, userId);
    put(id, canonicalQuery);
    return sanitizedId(id);
}

std::optional<Profile> ProfileFactory::fromLink(QStringView link, const Origin& origin,
                                                const QString& fallbackName) {
    FastResult fast = fromLinkFast(link, origin, fallbackName);
    if (fast.sure) {
        return std::move(fast.profile);
    }
    return fromLinkGeneral(link, origin, fallbackName);
}

std::optional<Profile> ProfileFactory::fromLinkGeneral(QStringView link, const Origin& origin,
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
