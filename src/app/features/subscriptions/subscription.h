#pragma once
// A subscription: the URL a provider serves its server list from, with what the provider's
// response headers said about it (SubscriptionMeta), and the stored JSON of both.

#include "utils/json.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <variant>

class AppLocalizations;
struct SubscriptionFields;

namespace simdjson::dom {
class element;
}

// Response headers as they arrived, name to value, in arrival order.
using HttpHeaders = QList<QPair<QString, QString>>;
// The same with every name lower-cased and trimmed and every value trimmed.
using NormalisedHeaders = QHash<QString, QString>;

// The provider's banner. Only stored and carried through refreshes.
class SubscriptionBanner {
public:
    QString text;
    std::optional<QString> buttonText;
    std::optional<QString> buttonUrl;
    std::optional<QString> backgroundColor;
    std::optional<QString> buttonColor;

    Json toJson() const;
    // Nothing when a key holds a value of the wrong JSON type.
    static std::optional<SubscriptionBanner> fromJson(const Json& json);
    // From normalised headers (lower-case names, trimmed values); nothing without a text.
    static std::optional<SubscriptionBanner> fromHeaders(const NormalisedHeaders& headers);

    friend bool operator==(const SubscriptionBanner&, const SubscriptionBanner&) = default;
};

// The provider's per-application proxy hint. Only stored and carried through refreshes.
class PerAppProxyHint {
public:
    bool enabled = false;
    QString mode = QStringLiteral("include");
    QStringList packages;

    Json toJson() const;
    static std::optional<PerAppProxyHint> fromJson(const Json& json);
    // From normalised headers; nothing when the provider sent neither hint header.
    static std::optional<PerAppProxyHint> fromHeaders(const NormalisedHeaders& headers);

    friend bool operator==(const PerAppProxyHint&, const PerAppProxyHint&) = default;
};

// What the last successful fetch of a subscription reported in its response headers.
class SubscriptionMeta {
public:
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<qint64> updateIntervalHours;
    std::optional<QDateTime> expiresAt;
    std::optional<qint64> uploadBytes;
    std::optional<qint64> downloadBytes;
    std::optional<qint64> totalBytes;
    std::optional<QString> supportUrl;
    std::optional<QString> supportEmail;
    std::optional<QString> webPageUrl;
    std::optional<QString> announce;
    std::optional<QString> announceUrl;
    std::optional<SubscriptionBanner> banner;
    std::optional<QString> routing;
    bool routingEnabled = true;
    std::optional<QString> autoroutingUrl;
    std::optional<QString> sortOrder;
    bool hideUrl = false;
    std::optional<PerAppProxyHint> perAppProxy;

    // Every key, in stored order, null for absent values.
    Json toJson() const;
    // Nothing when a key holds a value of the wrong JSON type.
    static std::optional<SubscriptionMeta> fromJson(const Json& json);
    // Reads the provider's headers. Never throws: a value it cannot use is left out (an
    // expiry too far in the future to represent gives no expiry; fetching treats that one
    // as a failure, see SubscriptionHeaders::readChecked).
    static SubscriptionMeta fromHeaders(const HttpHeaders& headers);

    friend bool operator==(const SubscriptionMeta&, const SubscriptionMeta&) = default;
};

// Passed as copyWith's last error to clear it.
struct NoLastError {
    friend bool operator==(NoLastError, NoLastError) = default;
};
inline constexpr NoLastError noLastError{};

class Subscription {
public:
    // What copyWith changes; a field left empty keeps the old value. The last error is
    // replaced only when given: a text sets it, `noLastError` clears it.
    struct Changes {
        // Spelled out so that callers can name only the fields they change ({.meta = ...})
        // without a missing-initializer warning for the others.
        std::optional<QString> url = std::nullopt;
        std::optional<SubscriptionMeta> meta = std::nullopt;
        std::optional<QDateTime> lastUpdatedAt = std::nullopt;
        std::optional<std::variant<NoLastError, QString>> lastError = std::nullopt;
    };

    Subscription() = default;
    Subscription(QString id, QString url, SubscriptionMeta meta, QDateTime addedAt,
                 std::optional<QDateTime> lastUpdatedAt = std::nullopt,
                 std::optional<QString> lastError = std::nullopt);

    // "s" + the FNV-1a hash of the trimmed URL's UTF-8 bytes in 8 hex digits + their count.
    // The same URL always gives the same id, so a re-import updates instead of adding.
    static QString idForUrl(const QString& url);

    const QString& id() const { return _id; }
    const QString& url() const { return _url; }
    const SubscriptionMeta& meta() const { return _meta; }
    const QDateTime& addedAt() const { return _addedAt; }
    const std::optional<QDateTime>& lastUpdatedAt() const { return _lastUpdatedAt; }
    const std::optional<QString>& lastError() const { return _lastError; }

    // The provider's title, else the URL's host, else the word for "subscription" in the
    // current interface language (or the given catalogue's).
    QString displayTitle() const;
    QString displayTitle(const AppLocalizations& strings) const;
    // How often the subscription is refreshed: the provider's interval, else 24 hours.
    std::chrono::hours updateInterval() const;

    Subscription copyWith(const Changes& changes) const;

    Json toJson() const;
    // Nothing when a key holds a value of the wrong JSON type; `now` stands in for a
    // missing or unreadable `addedAt`.
    static std::optional<Subscription> fromJson(const Json& json, const QDateTime& now);
    // The same from simdjson's reading of the stored element.
    static std::optional<Subscription> fromDom(const simdjson::dom::element& element,
                                               const QDateTime& now);

    friend bool operator==(const Subscription&, const Subscription&) = default;

private:
    // The stored keys and their reading.
    friend struct SubscriptionFields;

    QString _id;
    QString _url;
    SubscriptionMeta _meta;
    QDateTime _addedAt;
    std::optional<QDateTime> _lastUpdatedAt;
    std::optional<QString> _lastError;
};
