/*
 * Classifies a pasted text in a loop: parse() trims it, looks for a share-link scheme, then tries
 * to unwrap another client's deep link and starts over with the result. A text that neither
 * matches nor unwraps is a subscription when it is an HTTP or HTTPS URL with a host, otherwise
 * unknown. Unusable input comes back as KeyType::unknown, not as an error.
 */
#include "features/keys/key_parser.h"

#include "features/profiles/link_schemes.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <array>

namespace {

KeyType keyTypeOf(const LinkScheme& scheme) {
    switch (scheme.protocol) {
    case ProfileProtocol::vless:
        return KeyType::vless;
    case ProfileProtocol::hysteria2:
        // One protocol has two key types, so shortForm picks the spelling that is reported.
        return scheme.shortForm ? KeyType::hy2 : KeyType::hysteria2;
    case ProfileProtocol::trojan:
        return KeyType::trojan;
    case ProfileProtocol::tuic:
        return KeyType::tuic;
    case ProfileProtocol::shadowsocks:
        return KeyType::shadowsocks;
    case ProfileProtocol::vmess:
        return KeyType::vmess;
    }
    // Reached only by a value outside the listed protocols; with no default label, the compiler
    // can warn about a missing case.
    return KeyType::unknown;
}

constexpr std::array<const char*, 7> clientSchemes{"happ",     "incy",      "hiddify", "v2rayng",
                                                   "v2raytun", "streisand", "sing-box"};

bool isClientScheme(const QString& scheme) {
    return std::any_of(clientSchemes.begin(), clientSchemes.end(),
                       [&](const char* name) { return scheme == QLatin1String(name); });
}

bool isSubscriptionUrl(const QString& text) {
    // A pasted list of several lines is not one URL, so it is refused before the tolerant parser
    // sees it.
    if (text.contains(u'\n')) {
        return false;
    }
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("https") || scheme == QLatin1String("http")) &&
           !url.host().isEmpty();
}

} // namespace

QString keyTypeName(KeyType type) {
    switch (type) {
    case KeyType::vless:
        return QStringLiteral("vless");
    case KeyType::hysteria2:
        return QStringLiteral("hysteria2");
    case KeyType::hy2:
        return QStringLiteral("hy2");
    case KeyType::trojan:
        return QStringLiteral("trojan");
    case KeyType::tuic:
        return QStringLiteral("tuic");
    case KeyType::shadowsocks:
        return QStringLiteral("shadowsocks");
    case KeyType::vmess:
        return QStringLiteral("vmess");
    case KeyType::subscription:
        return QStringLiteral("subscription");
    case KeyType::unknown:
        return QStringLiteral("unknown");
    }
    return QStringLiteral("unknown");
}

QString KeyParser::unwrapClientLink(const QString& text) {
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid() || !isClientScheme(url.scheme().toLower())) {
        return {};
    }
    const QString wrapped =
        QUrlQuery(url).queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded);
    // The url parameter wins; a missing or empty one falls through to the path form.
    if (!wrapped.isEmpty()) {
        return wrapped;
    }
    static const QRegularExpression pathForm(
        QStringLiteral("^[a-z\\-]+://(add|import|install-config)/"));
    const QRegularExpressionMatch match = pathForm.match(text);
    if (!match.hasMatch()) {
        return {};
    }
    // Everything after the matched prefix is the wrapped link, its own query and fragment
    // included; "%3A%2F%2F" becomes "://".
    return QUrl::fromPercentEncoding(text.mid(match.capturedEnd()).toUtf8());
}

ParsedKey KeyParser::parse(const QString& input) {
    QString text = input.trimmed();
    // Each round either classifies the text or unwraps one deep link.
    for (int depth = 0;; ++depth) {
        if (text.isEmpty()) {
            return {QString(), KeyType::unknown};
        }
        if (const LinkScheme* scheme = LinkSchemes::of(text)) {
            return {text, keyTypeOf(*scheme)};
        }
        // Rounds 0 to 7 may unwrap, so up to eight layers are opened; round 8 only classifies what
        // is left, which ends the loop.
        if (depth < maxUnwrapDepth) {
            const QString unwrapped = unwrapClientLink(text);
            if (!unwrapped.isEmpty()) {
                // The unwrapped text may be only spaces; trimming makes it empty, and the next
                // round reports unknown.
                text = unwrapped.trimmed();
                continue;
            }
        }
        if (isSubscriptionUrl(text)) {
            return {text, KeyType::subscription};
        }
        return {text, KeyType::unknown};
    }
}
