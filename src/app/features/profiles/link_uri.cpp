#include "features/profiles/link_uri.h"

#include <QUrl>
#include <QUrlQuery>
#include <QVarLengthArray>

namespace {

using LinkUriDetail::findChar;

int hexValue(QChar c) {
    const char16_t u = c.unicode();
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

bool isUnreserved(char16_t u) {
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' ||
           u == '.' || u == '_' || u == '~';
}

bool isSubDelim(char16_t u) {
    switch (u) {
    case '!': case '$': case '&': case '\'': case '(': case ')':
    case '*': case '+': case ',': case ';': case '=':
        return true;
    default:
        return false;
    }
}

// User info in QUrl's fully encoded form: escapes of unreserved characters decoded, other
// escapes with upper-case digits. Anything else the splitter leaves to QUrl.
std::optional<QString> normalizeUserInfo(QStringView text) {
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
        } else if (isUnreserved(u) || isSubDelim(u) || u == ':') {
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
    QString out(host.size(), Qt::Uninitialized);
    QChar* dst = out.data();
    qsizetype labelStart = 0;
    for (qsizetype i = 0; i <= host.size(); ++i) {
        if (i == host.size() || host[i] == u'.') {
            const qsizetype length = i - labelStart;
            const bool finalDot = i == host.size() && length == 0 && i > 0;
            if (!finalDot) {
                if (length == 0 || length > 63 || host[labelStart] == u'-' || host[i - 1] == u'-') {
                    return std::nullopt;
                }
                if (length >= 4 && host.mid(labelStart, 4).compare(u"xn--", Qt::CaseInsensitive) == 0) {
                    return std::nullopt;
                }
            }
            if (i < host.size()) {
                dst[i] = u'.';
            }
            labelStart = i + 1;
            continue;
        }
        const char16_t u = host[i].unicode();
        if (u >= 'A' && u <= 'Z') {
            dst[i] = QChar(char16_t(u + 32));
        } else if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '_') {
            dst[i] = QChar(u);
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
    for (qsizetype i = findChar(text, u'%'); i >= 0; i = findChar(text, u'%', i + 1)) {
        if (i + 2 >= text.size() || hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0) {
            return false;
        }
    }
    return true;
}

// Escapes are collected in runs and each run is decoded as UTF-8, so a raw character never
// merges with an escaped sequence (its UTF-8 form cannot continue one either).
char16_t* percentDecodeInto(char16_t* out, QStringView text) {
    const char16_t* src = text.utf16();
    const qsizetype n = text.size();
    QVarLengthArray<char, 128> run;
    qsizetype i = 0;
    while (i < n) {
        if (src[i] == u'%' && i + 2 < n && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            run.clear();
            bool ascii = true;
            while (i + 2 < n && src[i] == u'%' && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
                const char byte = char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
                ascii = ascii && uchar(byte) < 0x80;
                run.append(byte);
                i += 3;
            }
            // An ASCII run is its own UTF-8 decoding; only other runs need the decoder. A run
            // of k bytes came from 3k characters and decodes to at most k units.
            if (ascii) {
                for (const char byte : run) {
                    *out++ = char16_t(uchar(byte));
                }
            } else {
                const QString decoded = QString::fromUtf8(run.constData(), run.size());
                out = std::copy(decoded.utf16(), decoded.utf16() + decoded.size(), out);
            }
            continue;
        }
        // Everything up to the next "%" as it is.
        qsizetype end = i + 1;
        while (end < n && src[end] != u'%') {
            ++end;
        }
        out = std::copy(src + i, src + end, out);
        i = end;
    }
    return out;
}

QString percentDecode(QStringView text) {
    if (findChar(text, u'%') < 0) {
        return text.toString();
    }
    QString out(text.size(), Qt::Uninitialized);
    char16_t* begin = reinterpret_cast<char16_t*>(out.data());
    out.truncate(percentDecodeInto(begin, text) - begin);
    return out;
}

} // namespace LinkUriDetail

using LinkUriDetail::escapesValid;
using LinkUriDetail::findChar;
using LinkUriDetail::percentDecode;

QString LinkUri::decodeComponent(QStringView component) {
    return escapesValid(component) ? percentDecode(component) : component.toString();
}

LinkUriSplit LinkUri::split(QStringView text) {
    LinkUriSplit result;
    const qsizetype schemeEnd = findChar(text, u':');
    if (schemeEnd <= 0 || schemeEnd + 2 >= text.size() || text[schemeEnd + 1] != u'/' ||
        text[schemeEnd + 2] != u'/' || !isPlainScheme(text.left(schemeEnd))) {
        return result;
    }
    const QStringView rest = text.mid(schemeEnd + 3);
    // One pass for the first "#", the first "?" before it, and the end of the authority
    // (the first "/" or "?" before it).
    qsizetype hash = -1;
    qsizetype question = -1;
    qsizetype authorityEnd = -1;
    const char16_t* data = rest.utf16();
    for (qsizetype i = 0; i < rest.size(); ++i) {
        const char16_t c = data[i];
        if (c == u'#') {
            hash = i;
            break;
        }
        if (c == u'?') {
            if (question < 0) {
                question = i;
            }
            if (authorityEnd < 0) {
                authorityEnd = i;
            }
        } else if (c == u'/' && authorityEnd < 0) {
            authorityEnd = i;
        }
    }
    const QStringView beforeFragment = hash < 0 ? rest : rest.left(hash);
    if (authorityEnd < 0) {
        authorityEnd = beforeFragment.size();
    }
    const QStringView authority = beforeFragment.left(authorityEnd);

    LinkUriSplit& uri = result;
    QStringView hostPort = authority;
    if (const qsizetype at = findChar(authority, u'@'); at >= 0) {
        auto userInfo = normalizeUserInfo(authority.left(at));
        if (!userInfo) {
            return result;
        }
        uri.userInfo = std::move(*userInfo);
        hostPort = authority.mid(at + 1);
    }
    QStringView hostText = hostPort;
    if (const qsizetype colon = findChar(hostPort, u':'); colon >= 0) {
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
    }
    if (!parts.fragment.isNull()) {
        uri.fragment = decodeComponent(parts.fragment);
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
