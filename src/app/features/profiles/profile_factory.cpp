#include "features/profiles/profile_factory.h"

#include "features/profiles/link_scan.h"
#include "features/profiles/link_uri.h"
#include "l10n/l10n.h"

#include <QStringDecoder>
#include <QVarLengthArray>
#include <QtEndian>

#include <algorithm>
#include <cstring>

#include <array>
#include <exception>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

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

// Ids and canonical queries are written once, into their QString at its final length:
// appending piece by piece costs a library call per piece. A writer that only counts runs
// the same steps first to find the length.
struct LengthCounter {
    qsizetype length = 0;
    void put(char16_t) { ++length; }
    void put(QStringView text) { length += text.size(); }
};

// Ids become core tags and map keys: only ASCII letters, digits, "_" and "-" stay, every
// other unit becomes "-".
constexpr auto idUnits = [] {
    std::array<char16_t, 128> table{};
    for (char16_t u = 0; u < 128; ++u) {
        const bool kept = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
                          u == '-';
        table[u] = kept ? u : u'-';
    }
    return table;
}();

char16_t idUnit(char16_t u) {
    return u < 128 ? idUnits[u] : u'-';
}

#if defined(TEKO_LINK_SCAN_SSE2)
__m128i idUnits8(__m128i v) {
    // Signed compares: units of 0x8000 and above read as negative and match no range.
    auto inRange = [](__m128i x, short low, short high) {
        return _mm_and_si128(_mm_cmpgt_epi16(x, _mm_set1_epi16(short(low - 1))),
                             _mm_cmplt_epi16(x, _mm_set1_epi16(short(high + 1))));
    };
    // Setting 0x20 folds upper-case letters onto lower-case ones and moves no other unit
    // into a-z.
    const __m128i keep = _mm_or_si128(
        _mm_or_si128(inRange(_mm_or_si128(v, _mm_set1_epi16(0x20)), 'a', 'z'), inRange(v, '0', '9')),
        _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16('_')), _mm_cmpeq_epi16(v, _mm_set1_epi16('-'))));
    return _mm_or_si128(_mm_and_si128(keep, v), _mm_andnot_si128(keep, _mm_set1_epi16('-')));
}
#endif

template <bool ForId>
struct TextWriter {
    char16_t* at;

    void put(char16_t c) { *at++ = ForId ? idUnit(c) : c; }
    void put(QStringView text) {
        const char16_t* src = text.utf16();
        const qsizetype n = text.size();
        if constexpr (ForId) {
#if defined(TEKO_LINK_SCAN_SSE2)
            if (n >= 8) {
                // Unit by unit in place, so the last block may overlap the one before it.
                qsizetype i = 0;
                for (; i + 8 <= n; i += 8) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + i), idUnits8(LinkScan::load8(src + i)));
                }
                if (i < n) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + n - 8), idUnits8(LinkScan::load8(src + n - 8)));
                }
                at += n;
                return;
            }
#endif
            for (qsizetype i = 0; i < n; ++i) {
                at[i] = idUnit(src[i]);
            }
            at += n;
        } else {
            at = std::copy(src, src + n, at);
        }
    }
};

template <bool ForId, typename Write>
QString writeText(Write&& write) {
    LengthCounter counter;
    write(counter);
    QString text(counter.length, Qt::Uninitialized);
    TextWriter<ForId> writer{reinterpret_cast<char16_t*>(text.data())};
    write(writer);
    return text;
}

// Code-unit order, as QString's operator< has it.
bool lessByName(const QueryView& a, const QueryView& b) {
    const char16_t* x = a.name.utf16();
    const char16_t* y = b.name.utf16();
    const qsizetype n = std::min(a.name.size(), b.name.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (x[i] != y[i]) {
            return x[i] < y[i];
        }
    }
    return a.name.size() < b.name.size();
}

bool sameText(QStringView a, QStringView b) {
    return a.size() == b.size() && std::equal(a.utf16(), a.utf16() + a.size(), b.utf16());
}

// Stable, so the values of one name keep their order in the link.
void sortByName(QueryViews& items) {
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
}

// name=value[,value...] joined by "&", of items sorted by name.
template <typename Writer>
void writeCanonicalQuery(Writer& out, const QueryViews& items) {
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0 && sameText(items[i].name, items[i - 1].name)) {
            out.put(u',');
        } else {
            if (i > 0) {
                out.put(u'&');
            }
            out.put(items[i].name);
            out.put(u'=');
        }
        out.put(items[i].value);
    }
}

// The port in decimal, written into `digits`.
QStringView portText(int port, char16_t (&digits)[12]) {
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
    return QStringView(digits, count);
}

template <typename Writer>
void writeIdHead(Writer& id, const std::optional<QString>& subscriptionId, ProfileProtocol protocol,
                 QStringView host, QStringView port, const std::optional<QString>& userId) {
    if (subscriptionId && !subscriptionId->isEmpty()) {
        id.put(*subscriptionId);
    } else {
        id.put(u'k');
    }
    id.put(u'-');
    id.put(protocolNameView(protocol));
    id.put(u'-');
    id.put(host);
    id.put(u'-');
    id.put(port);
    id.put(u'-');
    if (userId) {
        id.put(*userId);
    }
    id.put(u'-');
}

QString idFromItems(const std::optional<QString>& subscriptionId, ProfileProtocol protocol, QStringView host,
                    int port, const std::optional<QString>& userId, QueryViews& items) {
    sortByName(items);
    char16_t digits[12];
    const QStringView portDigits = portText(port, digits);
    return writeText<true>([&](auto& id) {
        writeIdHead(id, subscriptionId, protocol, host, portDigits, userId);
        writeCanonicalQuery(id, items);
    });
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
// Padding may only end the text and never makes a quantum of one character valid. The
// decoder is fed the text's characters with whitespace already dealt with, in pieces of
// any size: its state runs on across them.
class Base64Decoder {
public:
    explicit Base64Decoder(char* out) : _begin(out), _dst(out) {}

    // Characters of 0x21 to 0x7F; false once they make the text invalid.
    bool feed(const uchar* src, qsizetype n);
    // The number of bytes decoded, or -1 when the text is invalid. `minLength` counts the
    // characters fed, padding included.
    qsizetype finish(qsizetype minLength) const {
        const qsizetype total = _length + _padding;
        // After supplying the missing "=", the padded text must be a whole number of quanta
        // with at most two "=" in the last one.
        const qsizetype padded = (total + 3) / 4 * 4;
        if (total < minLength || padded - _length > 2 || _length % 4 == 1) {
            return -1;
        }
        return _dst - _begin;
    }

private:
    char* _begin;
    char* _dst;
    quint32 _buffer = 0;
    int _bits = 0;
    qsizetype _length = 0; // characters before the padding
    qsizetype _padding = 0;
};

// Qt's own swap is a chain of shifts here, not the one instruction.
quint64 bigEndian(quint64 value) {
#if defined(__GNUC__) && Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    return __builtin_bswap64(value);
#else
    return qToBigEndian(value);
#endif
}

#if defined(TEKO_LINK_SCAN_SSE2)
// Sixteen characters, four whole quanta, decoded to twelve bytes at `dst` (fourteen are
// written); false, and nothing written, when one of them is no digit of the alphabet.
bool decodeBase64Block(const uchar* src, char* dst) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    // Signed byte compares: the characters are ASCII.
    auto inRange = [&x](char low, char high) {
        return _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(char(low - 1))),
                             _mm_cmplt_epi8(x, _mm_set1_epi8(char(high + 1))));
    };
    auto either = [&x](char a, char b) {
        return _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(a)), _mm_cmpeq_epi8(x, _mm_set1_epi8(b)));
    };
    const __m128i upper = inRange('A', 'Z');
    const __m128i lower = inRange('a', 'z');
    const __m128i digit = inRange('0', '9');
    const __m128i plus = either('+', '-');
    const __m128i slash = either('/', '_');
    const __m128i valid = _mm_or_si128(_mm_or_si128(upper, lower), _mm_or_si128(digit, _mm_or_si128(plus, slash)));
    if (_mm_movemask_epi8(valid) != 0xFFFF) {
        return false;
    }
    const __m128i values = _mm_or_si128(
        _mm_or_si128(_mm_and_si128(upper, _mm_sub_epi8(x, _mm_set1_epi8('A'))),
                     _mm_and_si128(lower, _mm_sub_epi8(x, _mm_set1_epi8('a' - 26)))),
        _mm_or_si128(_mm_and_si128(digit, _mm_add_epi8(x, _mm_set1_epi8(52 - '0'))),
                     _mm_or_si128(_mm_and_si128(plus, _mm_set1_epi8(62)), _mm_and_si128(slash, _mm_set1_epi8(63)))));
    // Pairs of characters to 12 bits in each 16-bit lane, pairs of those to the 24 bits of
    // a quantum in each 32-bit lane, pairs of quanta to 48 bits in each 64-bit lane.
    const __m128i pairs = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(values, _mm_set1_epi16(0x00FF)), 6),
                                       _mm_srli_epi16(values, 8));
    const __m128i quanta = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
    const __m128i doubles = _mm_or_si128(_mm_slli_epi64(_mm_and_si128(quanta, _mm_set_epi32(0, -1, 0, -1)), 24),
                                         _mm_srli_epi64(quanta, 32));
    quint64 words[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(words), doubles);
    // Six bytes each, most significant first; the two extra bytes of the first store are
    // overwritten by the second, those of the second lie in the output's slack or are
    // overwritten next.
    const quint64 first = bigEndian(words[0] << 16);
    const quint64 second = bigEndian(words[1] << 16);
    std::memcpy(dst, &first, 8);
    std::memcpy(dst + 6, &second, 8);
    return true;
}
#endif

bool Base64Decoder::feed(const uchar* src, qsizetype n) {
    static const Base64Table table;
    for (qsizetype i = 0; i < n; ++i) {
#if defined(TEKO_LINK_SCAN_SSE2)
        // Whole blocks while no padding has been seen and the bits are aligned on a quantum.
        if (_bits == 0 && _padding == 0) {
            while (i + 16 <= n && decodeBase64Block(src + i, _dst)) {
                _dst += 12;
                _length += 16;
                i += 16;
            }
        }
#endif
        // Four plain characters at a time while no padding has been seen.
        while (_padding == 0 && i + 4 <= n) {
            const int a = table.value[src[i]];
            const int b = table.value[src[i + 1]];
            const int c = table.value[src[i + 2]];
            const int d = table.value[src[i + 3]];
            if ((a | b | c | d) < 0) {
                break;
            }
            _buffer = (_buffer << 24) | quint32(a << 18 | b << 12 | c << 6 | d);
            _dst[0] = char((_buffer >> (_bits + 16)) & 0xFF);
            _dst[1] = char((_buffer >> (_bits + 8)) & 0xFF);
            _dst[2] = char((_buffer >> _bits) & 0xFF);
            _dst += 3;
            _length += 4;
            i += 4;
        }
        if (i >= n) {
            break;
        }
        const int value = table.value[src[i]];
        if (value >= 0) {
            // After "=" only more "=" (and, in a body, whitespace) may follow.
            if (_padding > 0) {
                return false;
            }
            ++_length;
            _buffer = (_buffer << 6) | quint32(value);
            _bits += 6;
            if (_bits >= 8) {
                _bits -= 8;
                *_dst++ = char((_buffer >> _bits) & 0xFF);
            }
        } else if (value == base64Pad) {
            ++_padding;
        } else {
            return false;
        }
    }
    return true;
}

// Room for the decoding of n characters, with the slack the block stores need.
qsizetype base64Room(qsizetype n) {
    return n / 4 * 3 + 16;
}

// Decodes text into `out` (base64Room(text.size()) bytes); returns the decoded size, or -1.
// With `skipSpace`, every whitespace character is left out first (a whole body); without,
// it makes the text invalid. `minLength` counts the characters that are left, padding
// included.
qsizetype decodeBase64Into(QStringView text, char* out, bool skipSpace = false, qsizetype minLength = 0) {
    Base64Decoder decoder(out);
    const char16_t* src = text.utf16();
    const qsizetype n = text.size();
    // The characters are narrowed into a small buffer with the whitespace left out, so the
    // line breaks of a body never interrupt the decoder's block loop.
    // Only whole quanta are fed before the end, so the decoder stays aligned on a quantum
    // and in its block loop; the rest waits at the start of the buffer.
    uchar chunk[4096];
    qsizetype carried = 0;
    qsizetype i = 0;
    while (i < n) {
        qsizetype k = carried;
        while (i < n && k + 16 <= qsizetype(sizeof chunk)) {
#if defined(TEKO_LINK_SCAN_SSE2)
            if (i + 16 <= n) {
                // Units above 0xFF saturate to 0xFF when narrowed; as the ones from 0x80 up
                // they read as negative, and with the whitespace and control characters
                // they go the careful way below.
                const __m128i bytes = _mm_packus_epi16(LinkScan::load8(src + i), LinkScan::load8(src + i + 8));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(chunk + k), bytes);
                const unsigned plain = unsigned(_mm_movemask_epi8(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(0x20))));
                if (plain == 0xFFFFu) {
                    i += 16;
                    k += 16;
                    continue;
                }
                const int run = LinkScan::lowestBit(~plain);
                i += run;
                k += run;
            }
#endif
            const char16_t u = src[i];
            if (u > 0x20 && u < 0x80) {
                chunk[k++] = uchar(u);
            } else if (!skipSpace || !QChar::isSpace(u)) {
                return -1;
            }
            ++i;
        }
        const qsizetype fed = i < n ? k / 4 * 4 : k;
        if (!decoder.feed(chunk, fed)) {
            return -1;
        }
        carried = k - fed;
        std::memmove(chunk, chunk + fed, size_t(carried));
    }
    return decoder.finish(minLength);
}

std::optional<QByteArray> decodeBase64(QStringView text, bool skipSpace = false, qsizetype minLength = 0) {
    QByteArray out(base64Room(text.size()), Qt::Uninitialized);
    const qsizetype size = decodeBase64Into(text, out.data(), skipSpace, minLength);
    if (size < 0) {
        return std::nullopt;
    }
    out.truncate(size);
    return out;
}

std::optional<QString> decodeUtf8Strict(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

// ProfileFactory::decodeFlexible for the fast readers: the text in `storage`, which holds
// a short ASCII text (as nearly every vmess body and user info is) without touching the heap.
struct DecodedStorage {
    QVarLengthArray<char, 1024> bytes;
    QVarLengthArray<char16_t, 1024> units;
    QString text;
};

std::optional<QStringView> decodeFlexibleView(QStringView text, DecodedStorage& storage) {
    const QStringView trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    storage.bytes.resize(base64Room(trimmed.size()));
    const qsizetype size = decodeBase64Into(trimmed, storage.bytes.data());
    if (size < 0) {
        return std::nullopt;
    }
    const uchar* bytes = reinterpret_cast<const uchar*>(storage.bytes.constData());
    uchar high = 0;
    for (qsizetype i = 0; i < size; ++i) {
        high |= bytes[i];
    }
    if (high < 0x80) {
        // ASCII is its own UTF-8 decoding.
        storage.units.resize(size);
        std::copy(bytes, bytes + size, storage.units.data());
        return QStringView(storage.units.constData(), size);
    }
    auto decoded = decodeUtf8Strict(QByteArrayView(storage.bytes.constData(), size));
    if (!decoded) {
        return std::nullopt;
    }
    storage.text = std::move(*decoded);
    return QStringView(storage.text);
}

std::optional<Endpoint> readUriEndpoint(QStringView link) {
    auto uri = LinkUri::parseWithQUrl(link);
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
    if (auto uri = LinkUri::parseWithQUrl(link); uri && !uri->host.isEmpty() && uri->port > 0) {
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
        auto inner = LinkUri::parseWithQUrl(QString(QStringLiteral("ss://") + *decoded));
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

// The profile is built in its place in the result, which the caller moves once into its
// list: a profile is big enough for each move on the way out to show.
FastResult makeProfile(ProfileProtocol protocol, QStringView link, const ProfileFactory::Origin& origin,
                       const QString& fallbackName, QString host, int port, std::optional<QString> userId,
                       QueryViews& query, QString name) {
    if (name.isEmpty()) {
        name = fallbackName;
    }
    QString id = idFromItems(origin.subscriptionId, protocol, host, port, userId, query);
    FastResult result;
    result.sure = true;
    result.profile.emplace(std::move(id), name, protocol, std::move(host), port, std::move(userId), true,
                           link.toString(), origin.expiresAt, name, origin.subscriptionUrl, origin.subscriptionId);
    return result;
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
    // The general reader decodes these parts with QUrl.
    bool unusual = decoded.unusual();
    QString name = parts.fragment.isNull() ? QString() : LinkUri::decodeComponent(parts.fragment, &unusual);
    if (unusual) {
        return {};
    }
    std::optional<QString> userId;
    if (!parts.userInfo.isEmpty()) {
        userId = std::move(parts.userInfo);
    }
    return makeProfile(protocol, link, origin, fallbackName, std::move(parts.host), parts.port, std::move(userId),
                       query, std::move(name));
}

FastResult fastShadowsocksLink(QStringView link, const ProfileFactory::Origin& origin, const QString& fallbackName) {
    LinkUriSplit parts = LinkUri::split(link);
    // The legacy form, and whatever the splitter leaves to QUrl, is the general reader's.
    if (!parts.sure || parts.host.isEmpty() || parts.port <= 0) {
        return {};
    }
    // The method is what comes before the first ":" of the user info, in plain text or
    // Base64; the password only stands in for it where there is none, and then there is
    // no password either.
    std::optional<QStringView> method;
    DecodedStorage storage;
    auto methodOf = [&method](QStringView credentials) {
        if (const qsizetype colon = LinkScan::findFirstOf<u':'>(credentials.utf16(), credentials.size()); colon >= 0) {
            method = credentials.left(colon);
        }
    };
    const QStringView userInfo = parts.userInfo;
    if (LinkScan::findFirstOf<u':'>(userInfo.utf16(), userInfo.size()) >= 0) {
        methodOf(userInfo);
    } else if (!userInfo.isEmpty()) {
        if (const auto decoded = decodeFlexibleView(userInfo, storage)) {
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
    return makeProfile(ProfileProtocol::shadowsocks, link, origin, fallbackName, std::move(parts.host), parts.port,
                       std::move(userId), query, std::move(name));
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
    DecodedStorage storage;
    const auto decoded = decodeFlexibleView(link.mid(8), storage);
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
    return makeProfile(ProfileProtocol::vmess, link, origin, fallbackName, host.toString(), port, std::move(userId),
                       query, text(fields.ps).toString());
}

// The links in order, each as fromLink reads it.
void readLinks(const QStringView* begin, const QStringView* end, const ProfileFactory::Origin& origin,
               const QString& fallbackName, QList<Profile>& profiles) {
    profiles.reserve(end - begin);
    for (const QStringView* link = begin; link != end; ++link) {
        if (auto profile = ProfileFactory::fromLink(*link, origin, fallbackName)) {
            profiles.append(std::move(*profile));
        }
    }
}

// A big body's links are read on several threads. The readers are pure functions of their
// link (the tables they share are constant), so the shares joined in order are the list one
// thread builds. Below a couple of thousand links, starting threads costs more than it saves.
int readerThreadCount(qsizetype links) {
    constexpr qsizetype linksPerThread = 1000;
    constexpr qsizetype mostThreads = 8;
    const qsizetype cores = qsizetype(std::thread::hardware_concurrency());
    return int(std::clamp<qsizetype>(std::min(links / linksPerThread, cores), 1, mostThreads));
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
    const char16_t* data = text.utf16();
    const qsizetype size = text.size();
    qsizetype start = 0;
    while (start <= size) {
        qsizetype end = LinkScan::findFirstOf<u'\n'>(data, size, start);
        if (end < 0) {
            end = size;
        }
        // Trimmed as QStringView::trimmed trims, without a call per line.
        qsizetype first = start;
        qsizetype last = end;
        while (first < last && QChar::isSpace(data[first])) {
            ++first;
        }
        while (last > first && QChar::isSpace(data[last - 1])) {
            --last;
        }
        const QStringView line(data + first, last - first);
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
    sortByName(views);
    return writeText<false>([&](auto& out) { writeCanonicalQuery(out, views); });
}

QString ProfileFactory::profileId(const std::optional<QString>& subscriptionId,
                                  ProfileProtocol protocol, const QString& host, int port,
                                  const std::optional<QString>& userId,
                                  const QString& canonicalQuery) {
    char16_t digits[12];
    const QStringView portDigits = portText(port, digits);
    return writeText<true>([&](auto& id) {
        writeIdHead(id, subscriptionId, protocol, host, portDigits, userId);
        id.put(canonicalQuery);
    });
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
    // Every link prefix holds a ":", a Base64 body none: such a body is spared the look at
    // each of its lines.
    QList<QStringView> links;
    if (LinkScan::findFirstOf<u':'>(trimmed.utf16(), trimmed.size()) >= 0) {
        links = scanLinks(trimmed);
    }
    std::optional<QString> decoded; // owns the lines when the body was Base64
    if (links.isEmpty()) {
        decoded = decodeBody(trimmed);
        if (!decoded) {
            return {};
        }
        links = scanLinks(*decoded);
    }
    const QString fallbackName = L10n::instance().s().profileNewName();
    const int threads = readerThreadCount(links.size());
    QList<Profile> profiles;
    if (threads == 1) {
        readLinks(links.constData(), links.constData() + links.size(), origin, fallbackName, profiles);
        return profiles;
    }
    // Each thread reads one contiguous share; the shares are joined in order.
    std::vector<QList<Profile>> shares;
    std::vector<std::exception_ptr> failures;
    shares.resize(size_t(threads));
    failures.resize(size_t(threads));
    auto readShare = [&](int share) {
        try {
            const qsizetype from = links.size() * share / threads;
            const qsizetype to = links.size() * (share + 1) / threads;
            readLinks(links.constData() + from, links.constData() + to, origin, fallbackName, shares[size_t(share)]);
        } catch (...) {
            failures[size_t(share)] = std::current_exception();
        }
    };
    std::vector<std::thread> workers;
    workers.reserve(size_t(threads - 1));
    for (int share = 1; share < threads; ++share) {
        try {
            workers.emplace_back(readShare, share);
        } catch (const std::system_error&) {
            // No thread to be had: this share is read here, like the first.
            readShare(share);
        }
    }
    readShare(0);
    for (std::thread& worker : workers) {
        worker.join();
    }
    for (const std::exception_ptr& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
    qsizetype total = 0;
    for (const QList<Profile>& share : shares) {
        total += share.size();
    }
    profiles.reserve(total);
    for (QList<Profile>& share : shares) {
        for (Profile& profile : share) {
            profiles.append(std::move(profile));
        }
    }
    return profiles;
}
