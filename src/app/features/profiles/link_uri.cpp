#include "features/profiles/link_uri.h"

#include "utils/hex_digits.h"

#include <QUrl>
#include <QUrlQuery>
#include <QVarLengthArray>

#include <algorithm>
#include <array>

namespace {

using LinkUriDetail::findChar;

constexpr bool isUnreserved(char16_t u) {
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' ||
           u == '.' || u == '_' || u == '~';
}

constexpr bool isSubDelim(char16_t u) {
    switch (u) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
        return true;
    default:
        return false;
    }
}

#if defined(TEKO_LINK_SCAN_SSE2)
// Eight units at a time, signed 16-bit compares: units of 0x8000 and above read as negative
// and fall in no range.
inline __m128i inRange(__m128i v, short low, short high) {
    return _mm_and_si128(_mm_cmpgt_epi16(v, _mm_set1_epi16(short(low - 1))),
                         _mm_cmplt_epi16(v, _mm_set1_epi16(short(high + 1))));
}

// Whether all of a text of at least eight units is letters, digits, "-", ".", "_", "~" and
// ":", as nearly every user info is (ids, passwords, Base64): such a text is its own
// encoded form.
bool isPlainUserInfo(const char16_t* text, qsizetype size) {
    auto plain = [](__m128i v) {
        // Setting 0x20 folds upper-case letters onto lower-case ones and moves no other unit
        // into a-z.
        const __m128i letter = inRange(_mm_or_si128(v, _mm_set1_epi16(0x20)), 'a', 'z');
        const __m128i digitOrColon = inRange(v, '0', ':');
        const __m128i dashOrDot = inRange(v, '-', '.');
        const __m128i other = _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16('_')),
                                           _mm_cmpeq_epi16(v, _mm_set1_epi16('~')));
        return LinkScan::laneBits(_mm_or_si128(_mm_or_si128(letter, digitOrColon),
                                               _mm_or_si128(dashOrDot, other))) == 0xFFu;
    };
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        if (!plain(LinkScan::load8(text + i))) {
            return false;
        }
    }
    return i == size || plain(LinkScan::load8(text + size - 8));
}
#endif

// Unreserved characters, sub-delimiters and ":": what user info keeps as written.
constexpr auto userInfoKept = [] {
    std::array<bool, 128> table{};
    for (char16_t u = 0; u < 128; ++u) {
        table[u] = isUnreserved(u) || isSubDelim(u) || u == ':';
    }
    return table;
}();

// User info in QUrl's fully encoded form: escapes of unreserved characters decoded, other
// escapes with upper-case digits. Anything else the splitter leaves to QUrl.
std::optional<QString> normalizeUserInfo(QStringView text) {
#if defined(TEKO_LINK_SCAN_SSE2)
    if (text.size() >= 8 && isPlainUserInfo(text.utf16(), text.size())) {
        return text.toString();
    }
#endif
    QString out(text.size(), Qt::Uninitialized);
    QChar* dst = out.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u == '%') {
            if (i + 2 >= text.size()) {
                return std::nullopt;
            }
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high < 0 || low < 0) {
                return std::nullopt;
            }
            const char16_t decoded = char16_t(high * 16 + low);
            if (isUnreserved(decoded)) {
                *dst++ = QChar(decoded);
            } else {
                *dst++ = u'%';
                *dst++ = text[i + 1].toUpper();
                *dst++ = text[i + 2].toUpper();
            }
            i += 2;
        } else if (u < 128 && userInfoKept[u]) {
            *dst++ = QChar(u);
        } else {
            return std::nullopt;
        }
    }
    out.truncate(dst - out.constData());
    return out;
}

// A dotted quad in its canonical form (QUrl rewrites every other numeric form).
bool isCanonicalIpv4(QStringView host) {
    int parts = 0;
    qsizetype i = 0;
    while (i <= host.size()) {
        qsizetype start = i;
        int value = 0;
        while (i < host.size() && host[i] >= u'0' && host[i] <= u'9') {
            value = value * 10 + (host[i].unicode() - '0');
            if (i - start >= 3) {
                return false;
            }
            ++i;
        }
        const qsizetype length = i - start;
        if (length == 0 || (length > 1 && host[start] == u'0') || value > 255) {
            return false;
        }
        ++parts;
        if (i == host.size()) {
            break;
        }
        if (host[i] != u'.') {
            return false;
        }
        ++i;
    }
    return parts == 4;
}

// A plain registered name: ASCII letters, digits, "_" and inner "-", labels of 1 to 63
// characters, an optional final dot. Lower-cased as QUrl does. IDN ("xn--") labels and
// numeric forms are QUrl's to decide.
std::optional<QString> normalizeHost(QStringView host) {
    if (host.isEmpty() || host.size() > 253) {
        return std::nullopt;
    }
    if (host[0] >= u'0' && host[0] <= u'9') {
        if (isCanonicalIpv4(host)) {
            return host.toString();
        }
        return std::nullopt;
    }
    // Every label, at its end (a "." or the end of the host): 1 to 63 characters, no "-"
    // at either end, no "xn--". A final dot ends the host without a label.
    qsizetype labelStart = 0;
    auto labelEnds = [&](qsizetype i) {
        const qsizetype length = i - labelStart;
        const bool finalDot = i == host.size() && length == 0 && i > 0;
        if (!finalDot) {
            if (length == 0 || length > 63 || host[labelStart] == u'-' || host[i - 1] == u'-') {
                return false;
            }
            // The label's units are known to be ASCII letters, digits, "-" and "_" by now, so
            // setting 0x20 is their case folding.
            const char16_t* label = host.utf16() + labelStart;
            if (length >= 4 && (label[0] | 0x20) == u'x' && (label[1] | 0x20) == u'n' &&
                label[2] == u'-' && label[3] == u'-') {
                return false;
            }
        }
        labelStart = i + 1;
        return true;
    };
    QString out(host.size(), Qt::Uninitialized);
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
    const char16_t* src = host.utf16();
    const qsizetype size = host.size();
#if defined(TEKO_LINK_SCAN_SSE2)
    if (size >= 8) {
        // Lower-cased in place of the original units, so the last block may overlap the one
        // before it; only its new dots are looked at.
        auto block = [&](qsizetype at, int seen) {
            const __m128i v = LinkScan::load8(src + at);
            const __m128i upper = inRange(v, 'A', 'Z');
            const __m128i dot = _mm_cmpeq_epi16(v, _mm_set1_epi16('.'));
            const __m128i valid =
                _mm_or_si128(_mm_or_si128(upper, inRange(v, 'a', 'z')),
                             _mm_or_si128(_mm_or_si128(inRange(v, '0', '9'), dot),
                                          _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16('-')),
                                                       _mm_cmpeq_epi16(v, _mm_set1_epi16('_')))));
            if (LinkScan::laneBits(valid) != 0xFFu) {
                return false;
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + at),
                             _mm_add_epi16(v, _mm_and_si128(upper, _mm_set1_epi16(0x20))));
            for (unsigned dots = LinkScan::laneBits(dot) >> seen; dots != 0; dots &= dots - 1) {
                if (!labelEnds(at + seen + LinkScan::lowestBit(dots))) {
                    return false;
                }
            }
            return true;
        };
        qsizetype i = 0;
        for (; i + 8 <= size; i += 8) {
            if (!block(i, 0)) {
                return std::nullopt;
            }
        }
        if (i < size && !block(size - 8, int(i - (size - 8)))) {
            return std::nullopt;
        }
        if (!labelEnds(size)) {
            return std::nullopt;
        }
        return out;
    }
#endif
    for (qsizetype i = 0; i <= size; ++i) {
        if (i == size || src[i] == u'.') {
            if (!labelEnds(i)) {
                return std::nullopt;
            }
            if (i < size) {
                dst[i] = u'.';
            }
            continue;
        }
        const char16_t u = src[i];
        if (u >= 'A' && u <= 'Z') {
            dst[i] = char16_t(u + 32);
        } else if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '_') {
            dst[i] = u;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

// A scheme QUrl takes as it is: a letter, then letters, digits, "+", "-" or ".".
bool isPlainScheme(QStringView scheme) {
    for (qsizetype i = 0; i < scheme.size(); ++i) {
        const char16_t u = scheme[i].unicode();
        const bool letter = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
        if (!letter && (i == 0 || !((u >= '0' && u <= '9') || u == '+' || u == '-' || u == '.'))) {
            return false;
        }
    }
    return true;
}

} // namespace

namespace LinkUriDetail {

// Whether every "%" starts a valid escape (two hexadecimal digits).
bool escapesValid(QStringView text) {
    const char16_t* data = text.utf16();
    const qsizetype size = text.size();
    return LinkScan::forEachOf<u'%'>(data, size, 0,
                                     [&](qsizetype i) { return escapeAt(data, size, i); });
}

} // namespace LinkUriDetail

namespace {

// Valid UTF-8 decoded, or nullptr, leaving the run to QString::fromUtf8: invalid sequences,
// noncharacters and the byte-order mark, on which QUrl's decoding and the library's part
// ways (QUrl replaces noncharacters, fromUtf8 drops a mark that starts its input).
char16_t* decodeUtf8Run(const uchar* bytes, qsizetype size, char16_t* out) {
    qsizetype i = 0;
    while (i < size) {
        const uchar lead = bytes[i];
        if (lead < 0x80) {
            *out++ = lead;
            ++i;
            continue;
        }
        int length;
        char32_t point;
        char32_t least;
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            point = lead & 0x1F;
            least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            point = lead & 0x0F;
            least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            point = lead & 0x07;
            least = 0x10000;
        } else {
            return nullptr;
        }
        if (i + length > size) {
            return nullptr;
        }
        for (int k = 1; k < length; ++k) {
            const uchar next = bytes[i + k];
            if ((next & 0xC0) != 0x80) {
                return nullptr;
            }
            point = (point << 6) | (next & 0x3F);
        }
        if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF) ||
            point == 0xFEFF || (point >= 0xFDD0 && point <= 0xFDEF) || (point & 0xFFFE) == 0xFFFE) {
            return nullptr;
        }
        if (point >= 0x10000) {
            *out++ = QChar::highSurrogate(point);
            *out++ = QChar::lowSurrogate(point);
        } else {
            *out++ = char16_t(point);
        }
        i += length;
    }
    return out;
}

} // namespace

namespace LinkUriDetail {

// Escapes are collected in runs and each run is decoded as UTF-8, so a raw character never
// merges with an escaped sequence (its UTF-8 form cannot continue one either).
char16_t* percentDecodeInto(char16_t* out, QStringView text, bool* unusual) {
    const char16_t* src = text.utf16();
    const qsizetype n = text.size();
    QVarLengthArray<uchar, 128> run;
    qsizetype i = 0;
    while (i < n) {
        // Everything up to the next "%" as it is.
        qsizetype next = LinkScan::findFirstOf<u'%'>(src, n, i);
        if (next < 0) {
            next = n;
        }
        out = std::copy(src + i, src + next, out);
        i = next;
        if (i == n) {
            break;
        }
        if (!escapeAt(src, n, i)) {
            *out++ = src[i++];
            continue;
        }
        run.resize((n - i) / 3);
        qsizetype length = 0;
        uchar high = 0;
        while (i + 2 < n && src[i] == u'%') {
            const int a = hexValue(QChar(src[i + 1]));
            const int b = hexValue(QChar(src[i + 2]));
            if ((a | b) < 0) {
                break;
            }
            const uchar byte = uchar(a << 4 | b);
            high |= byte;
            run[length++] = byte;
            i += 3;
        }
        run.resize(length);
        const bool ascii = high < 0x80;
        // An ASCII run is its own UTF-8 decoding. A run of k bytes came from 3k characters
        // and decodes to at most k units.
        if (ascii) {
            out = std::copy(run.cbegin(), run.cend(), out);
        } else if (char16_t* end = decodeUtf8Run(run.constData(), run.size(), out)) {
            out = end;
        } else {
            if (unusual) {
                *unusual = true;
            }
            const QString decoded =
                QString::fromUtf8(reinterpret_cast<const char*>(run.constData()), run.size());
            out = std::copy(decoded.utf16(), decoded.utf16() + decoded.size(), out);
        }
    }
    return out;
}

QString percentDecode(QStringView text) {
    if (LinkScan::findFirstOf<u'%'>(text.utf16(), text.size()) < 0) {
        return text.toString();
    }
    QString out(text.size(), Qt::Uninitialized);
    char16_t* begin = reinterpret_cast<char16_t*>(out.data());
    out.truncate(percentDecodeInto(begin, text) - begin);
    return out;
}

} // namespace LinkUriDetail

using LinkUriDetail::findChar;

QString LinkUri::decodeComponent(QStringView component, bool* unusual) {
    const char16_t* data = component.utf16();
    const qsizetype size = component.size();
    bool escaped = false;
    const bool valid = LinkScan::forEachOf<u'%'>(data, size, 0, [&](qsizetype i) {
        escaped = true;
        return LinkUriDetail::escapeAt(data, size, i);
    });
    if (!valid || !escaped) {
        return component.toString();
    }
    QString out(size, Qt::Uninitialized);
    char16_t* begin = reinterpret_cast<char16_t*>(out.data());
    out.truncate(LinkUriDetail::percentDecodeInto(begin, component, unusual) - begin);
    return out;
}

LinkUriSplit LinkUri::split(QStringView text) {
    LinkUriSplit result;
    const qsizetype schemeEnd = findChar(text, u':');
    if (schemeEnd <= 0 || schemeEnd + 2 >= text.size() || text[schemeEnd + 1] != u'/' ||
        text[schemeEnd + 2] != u'/' || !isPlainScheme(text.left(schemeEnd))) {
        return result;
    }
    const QStringView rest = text.mid(schemeEnd + 3);
    // The first "#" ends what comes before the fragment; before it, the first "?" starts
    // the query and the first "/" or "?" ends the authority. No unit is looked at twice.
    const char16_t* data = rest.utf16();
    const qsizetype size = rest.size();
    qsizetype hash = -1;
    qsizetype question = -1;
    qsizetype authorityEnd = -1;
    if (const qsizetype first = LinkScan::findFirstOf<u'#', u'?', u'/'>(data, size); first >= 0) {
        if (data[first] == u'#') {
            hash = first;
        } else {
            authorityEnd = first;
            if (data[first] == u'?') {
                question = first;
            } else if (const qsizetype next =
                           LinkScan::findFirstOf<u'#', u'?'>(data, size, first + 1);
                       next >= 0) {
                (data[next] == u'#' ? hash : question) = next;
            }
            if (question >= 0) {
                hash = LinkScan::findFirstOf<u'#'>(data, size, question + 1);
            }
        }
    }
    const QStringView beforeFragment = hash < 0 ? rest : rest.left(hash);
    if (authorityEnd < 0) {
        authorityEnd = beforeFragment.size();
    }
    const QStringView authority = beforeFragment.left(authorityEnd);

    LinkUriSplit& uri = result;
    QStringView hostPort = authority;
    if (const qsizetype at = LinkScan::findFirstOf<u'@'>(authority.utf16(), authority.size());
        at >= 0) {
        auto userInfo = normalizeUserInfo(authority.left(at));
        if (!userInfo) {
            return result;
        }
        uri.userInfo = std::move(*userInfo);
        hostPort = authority.mid(at + 1);
    }
    QStringView hostText = hostPort;
    if (const qsizetype colon = LinkScan::findFirstOf<u':'>(hostPort.utf16(), hostPort.size());
        colon >= 0) {
        hostText = hostPort.left(colon);
        const QStringView portText = hostPort.mid(colon + 1);
        if (!portText.isEmpty()) {
            int port = 0;
            for (QChar c : portText) {
                if (c < u'0' || c > u'9') {
                    return result;
                }
                port = port * 10 + (c.unicode() - '0');
                if (port > 65535) {
                    return result;
                }
            }
            uri.port = port;
        }
    }
    auto host = normalizeHost(hostText);
    if (!host) {
        return result;
    }
    uri.host = std::move(*host);
    if (question >= 0) {
        // Never a null view, so that an empty query stays distinguishable from none.
        uri.query = beforeFragment.mid(question + 1);
        if (uri.query.isNull()) {
            uri.query = QStringView(u"");
        }
    }
    if (hash >= 0) {
        uri.fragment = rest.mid(hash + 1);
        if (uri.fragment.isNull()) {
            uri.fragment = QStringView(u"");
        }
    }
    result.sure = true;
    return result;
}

LinkUriFastResult LinkUri::parseFast(QStringView text) {
    LinkUriFastResult result;
    LinkUriSplit parts = split(text);
    if (!parts.sure) {
        return result;
    }
    LinkUri& uri = result.uri;
    uri.userInfo = std::move(parts.userInfo);
    uri.host = std::move(parts.host);
    uri.port = parts.port;
    if (!parts.query.isNull()) {
        QueryScratch scratch(parts.query.size());
        uri.queryItems.reserve(16);
        forEachQueryItem(parts.query, scratch, [&uri](QStringView name, QStringView value) {
            uri.queryItems.append({name.toString(), value.toString()});
        });
        if (scratch.unusual()) {
            return result;
        }
    }
    if (!parts.fragment.isNull()) {
        bool unusual = false;
        uri.fragment = decodeComponent(parts.fragment, &unusual);
        if (unusual) {
            return result;
        }
    }
    result.sure = true;
    return result;
}

std::optional<LinkUri> LinkUri::parseWithQUrl(QStringView text) {
    const QUrl url(text.toString(), QUrl::TolerantMode);
    if (!url.isValid()) {
        return std::nullopt;
    }
    LinkUri uri;
    uri.userInfo = url.userInfo(QUrl::FullyEncoded);
    uri.host = url.host(QUrl::FullyDecoded);
    uri.port = url.port(-1);
    if (url.hasQuery()) {
        const QUrlQuery query(url);
        for (auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
            if (!name.isEmpty() || !value.isEmpty()) {
                uri.queryItems.append({name, value});
            }
        }
    }
    uri.fragment = url.fragment(QUrl::FullyDecoded);
    return uri;
}

std::optional<LinkUri> LinkUri::parse(QStringView text) {
    LinkUriFastResult fast = parseFast(text);
    if (fast.sure) {
        return std::move(fast.uri);
    }
    return parseWithQUrl(text);
}
