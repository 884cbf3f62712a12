/*
 * Ranks servers by transport and picks the one to switch to when the current one fails.
 * pickFallback first drops servers without a usable delay, then looks for the rest on the current
 * host; transportRank matters only there, and delay alone decides when that host has none. Nothing
 * is kept between calls.
 */
#include "services/auto_fallback.h"

#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace AutoFallback {

int transportRank(const Profile& profile) {
    switch (profile.protocol()) {
    case ProfileProtocol::vless: {
        const QUrl url(profile.rawKey());
        if (!url.isValid()) {
            return 0;
        }
        const QString type =
            QUrlQuery(url).queryItemValue(QStringLiteral("type"), QUrl::FullyDecoded).toLower();
        // A link without a type yields an empty string and ranks 0, like plain VLESS.
        return type == QLatin1String("xhttp") || type == QLatin1String("splithttp") ? 1 : 0;
    }
    case ProfileProtocol::hysteria2:
        return 2;
    case ProfileProtocol::trojan:
    case ProfileProtocol::tuic:
    case ProfileProtocol::shadowsocks:
    case ProfileProtocol::vmess:
        return 3;
    }
    return 3;
}

std::optional<Profile> pickFallback(const Profile& current, const QList<Profile>& servers,
                                    const QMap<QString, int>& delays) {
    struct Living {
        const Profile* profile;
        int delay;
        int rank;
    };
    std::vector<Living> living;
    for (const Profile& server : servers) {
        const auto it = delays.constFind(server.id());
        // A server missing from delays has no measurement and is skipped, like one at -1.
        if (server.id() != current.id() && it != delays.cend() && *it >= 0) {
            living.push_back({&server, *it, transportRank(server)});
        }
    }
    if (living.empty()) {
        return std::nullopt;
    }
    std::vector<Living> sameHost;
    std::copy_if(living.begin(), living.end(), std::back_inserter(sameHost),
                 [&](const Living& item) { return item.profile->host() == current.host(); });
    if (!sameHost.empty()) {
        // Rank outweighs speed: rank 0 at 200 ms beats rank 2 at 50 ms. Full ties keep the order
        // of servers.
        std::stable_sort(sameHost.begin(), sameHost.end(), [](const Living& a, const Living& b) {
            return a.rank != b.rank ? a.rank < b.rank : a.delay < b.delay;
        });
        return *sameHost.front().profile;
    }
    std::stable_sort(living.begin(), living.end(),
                     [](const Living& a, const Living& b) { return a.delay < b.delay; });
    return *living.front().profile;
}

} // namespace AutoFallback
