#include "features/profiles/profile_id.h"

#include "features/profiles/link_scan.h"
#include "features/profiles/profile_factory.h"

#include <algorithm>
#include <array>

namespace {

constexpr const char16_t* protocolNames[] = {u"vless", u"hysteria2",   u"trojan",
                                             u"tuic",  u"shadowsocks", u"vmess"};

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
        const bool kept = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                          (u >= '0' && u <= '9') || u == '_' || u == '-';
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
    const __m128i keep =
        _mm_or_si128(_mm_or_si128(inRange(_mm_or_si128(v, _mm_set1_epi16(0x20)), 'a', 'z'),
                                  inRange(v, '0', '9')),
                     _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16('_')),
                                  _mm_cmpeq_epi16(v, _mm_set1_epi16('-'))));
    return _mm_or_si128(_mm_and_si128(keep, v), _mm_andnot_si128(keep, _mm_set1_epi16('-')));
}
#endif

template <bool ForId> struct TextWriter {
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
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + i),
                                     idUnits8(LinkScan::load8(src + i)));
                }
                if (i < n) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + n - 8),
                                     idUnits8(LinkScan::load8(src + n - 8)));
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

template <bool ForId, typename Write> QString writeText(Write&& write) {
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
template <typename Writer> void writeCanonicalQuery(Writer& out, const QueryViews& items) {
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

QString idFromItemsSorted(const std::optional<QString>& subscriptionId, ProfileProtocol protocol,
                          QStringView host, int port, const std::optional<QString>& userId,
                          QueryViews& items) {
    sortByName(items);
    char16_t digits[12];
    const QStringView portDigits = portText(port, digits);
    return writeText<true>([&](auto& id) {
        writeIdHead(id, subscriptionId, protocol, host, portDigits, userId);
        writeCanonicalQuery(id, items);
    });
}

} // namespace

QString ProfileIds::fromItems(const std::optional<QString>& subscriptionId,
                              ProfileProtocol protocol, QStringView host, int port,
                              const std::optional<QString>& userId, QueryViews& items) {
    return idFromItemsSorted(subscriptionId, protocol, host, port, userId, items);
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
