#pragma once
// Builds server profiles from pasted text or a subscription body: every share link in it
// (plain lines, or a Base64 body of lines), one profile per usable link, each with an id
// that stays the same for the same link whatever its name and query order.

#include "features/profiles/profile.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>

class ProfileFactory {
public:
    struct Origin {
        std::optional<QDateTime> expiresAt;
        std::optional<QString> subscriptionUrl;
        std::optional<QString> subscriptionId;
    };

    // Every usable link of the text, in order; never fails, unusable links are skipped.
    static QList<Profile> fromAllKeys(const QString& text, const Origin& origin = {});

    // One link; nothing when it is unusable. `fallbackName` names a link without a name.
    static std::optional<Profile> fromLink(QStringView link, const Origin& origin,
                                           const QString& fallbackName);

    // The two readers behind fromLink, for the equivalence checks. The fast one
    // (fast_link_reader.cpp) reads the common shapes of links with views and no intermediate
    // lists; whatever it is not sure about (sure false) the general one
    // (general_link_reader.cpp) reads through QUrl and the JSON library.
    struct FastResult {
        bool sure = false;
        std::optional<Profile> profile;
    };
    static FastResult fromLinkFast(QStringView link, const Origin& origin,
                                   const QString& fallbackName);
    static std::optional<Profile> fromLinkGeneral(QStringView link, const Origin& origin,
                                                  const QString& fallbackName);

    // The protocol a link's prefix names (case-sensitive), or nothing.
    static std::optional<ProfileProtocol> protocolOfLink(QStringView text);
    // The trimmed lines of the text that start with a link prefix, in order.
    static QList<QStringView> scanLinks(QStringView text);
    // A whole body as Base64 (whitespace removed, URL-safe alphabet allowed, padding
    // optional), decoded as strict UTF-8.
    static std::optional<QString> decodeBody(QStringView text);
    // The parts of vmess and ss links: trimmed, URL-safe alphabet and missing padding
    // allowed, inner whitespace not; strict UTF-8.
    static std::optional<QString> decodeFlexible(QStringView text);

    // name=value[,value...] joined by "&", sorted by name.
    static QString canonicalQuery(QList<std::pair<QString, QString>> items);
    static QString profileId(const std::optional<QString>& subscriptionId, ProfileProtocol protocol,
                             const QString& host, int port, const std::optional<QString>& userId,
                             const QString& canonicalQuery);
};
