/*
 * Sorts an opened link into sign-in, import or ignored with a reason. The app's own schemes are
 * handled first and carry the link to import in a url parameter; other links count only when their
 * host is the configured legacy one, and then the whole link is imported.
 */
#include "features/links/deep_link.h"

#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

namespace {

DeepLinkAction ignored(QString reason) {
    return DeepLinkAction{DeepLinkKind::none, {}, std::move(reason)};
}

bool isOwnScheme(const QString& scheme) {
    return scheme == QLatin1String("teko") || scheme == QLatin1String("fennvpn");
}

} // namespace

DeepLinkAction DeepLink::parse(const QString& link, const QString& legacyConnectHost) {
    const QString trimmed = link.trimmed();
    if (trimmed.isEmpty()) {
        return ignored(QStringLiteral("empty link"));
    }
    const QUrl url(trimmed);
    if (!url.isValid() || url.scheme().isEmpty()) {
        return ignored(QStringLiteral("not a link"));
    }
    // QUrl keeps schemes and registered host names in lower case.
    const QString scheme = url.scheme();
    const QString host = url.host(QUrl::FullyDecoded).toLower();
    if (isOwnScheme(scheme)) {
        // Tested before the url parameter, which a sign-in link need not have; with any other host
        // the parameter alone decides.
        if (host == QLatin1String("signin")) {
            return DeepLinkAction{DeepLinkKind::signIn, {}, {}};
        }
        const QUrlQuery query(url);
        if (!query.hasQueryItem(QStringLiteral("url"))) {
            return ignored(QStringLiteral("no url parameter"));
        }
        const QString value =
            query.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded).trimmed();
        if (value.isEmpty()) {
            return ignored(QStringLiteral("empty url parameter"));
        }
        return DeepLinkAction{DeepLinkKind::import, value, {}};
    }
    const QString legacyHost = legacyConnectHost.trimmed().toLower();
    // Without the empty check, a link with no host would equal an unset legacy host.
    if (legacyHost.isEmpty() || host != legacyHost) {
        return ignored(QStringLiteral("unknown scheme or host"));
    }
    const QStringList segments =
        url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // A path "/to/abc" gives "to" and "abc" and passes; "/to/" gives one segment and is refused.
    if (segments.size() < 2 || segments.first() != QLatin1String("to")) {
        return ignored(QStringLiteral("not a connect link"));
    }
    return DeepLinkAction{DeepLinkKind::import, trimmed, {}};
}
