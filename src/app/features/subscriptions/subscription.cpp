#include "features/subscriptions/subscription.h"

#include "l10n/l10n.h"
#include "utils/date_time.h"
#include "utils/json_fields.h"

#include <QUrl>

#include <algorithm>

namespace {

Json optionalJson(const std::optional<QString>& value) {
    return value ? Json(*value) : Json(nullptr);
}

Json optionalJson(const std::optional<qint64>& value) {
    return value ? Json(*value) : Json(nullptr);
}

Json optionalJson(const std::optional<QDateTime>& value) {
    return value ? Json(dateTimeToIso(*value)) : Json(nullptr);
}

// 32-bit FNV-1a.
quint32 fnv1a(const QByteArray& bytes) {
    quint32 hash = 0x811C9DC5u;
    for (const char byte : bytes) {
        hash ^= quint8(byte);
        hash *= 16777619u;
    }
    return hash;
}

} // namespace

// ---- SubscriptionBanner --------------------------------------------------------------------

Json SubscriptionBanner::toJson() const {
    Json json = Json::object();
    json["text"] = text;
    json["buttonText"] = optionalJson(buttonText);
    json["buttonUrl"] = optionalJson(buttonUrl);
    json["backgroundColor"] = optionalJson(backgroundColor);
    json["buttonColor"] = optionalJson(buttonColor);
    return json;
}

std::optional<SubscriptionBanner> SubscriptionBanner::fromJson(const Json& json) {
    if (!json.is_object()) {
        return std::nullopt;
    }
    JsonFields read{json};
    SubscriptionBanner banner;
    banner.text = read.optionalString("text").value_or(QString());
    banner.buttonText = read.optionalString("buttonText");
    banner.buttonUrl = read.optionalString("buttonUrl");
    banner.backgroundColor = read.optionalString("backgroundColor");
    banner.buttonColor = read.optionalString("buttonColor");
    if (!read.ok) {
        return std::nullopt;
    }
    return banner;
}

// ---- PerAppProxyHint -----------------------------------------------------------------------

Json PerAppProxyHint::toJson() const {
    Json json = Json::object();
    json["enabled"] = enabled;
    json["mode"] = mode;
    Json list = Json::array();
    for (const QString& package : packages) {
        list.push_back(package);
    }
    json["packages"] = std::move(list);
    return json;
}

std::optional<PerAppProxyHint> PerAppProxyHint::fromJson(const Json& json) {
    if (!json.is_object()) {
        return std::nullopt;
    }
    JsonFields read{json};
    PerAppProxyHint hint;
    hint.enabled = read.boolean("enabled", false);
    hint.mode = read.optionalString("mode").value_or(QStringLiteral("include"));
    if (const Json* list = read.present("packages")) {
        if (!list->is_array()) {
            return std::nullopt;
        }
        for (const Json& item : *list) {
            if (!item.is_string()) {
                return std::nullopt;
            }
            hint.packages.append(item.get<QString>());
        }
    }
    if (!read.ok) {
        return std::nullopt;
    }
    return hint;
}

// ---- SubscriptionMeta ----------------------------------------------------------------------

Json SubscriptionMeta::toJson() const {
    Json json = Json::object();
    json["title"] = optionalJson(title);
    json["description"] = optionalJson(description);
    json["updateIntervalHours"] = optionalJson(updateIntervalHours);
    json["expiresAt"] = optionalJson(expiresAt);
    json["uploadBytes"] = optionalJson(uploadBytes);
    json["downloadBytes"] = optionalJson(downloadBytes);
    json["totalBytes"] = optionalJson(totalBytes);
    json["supportUrl"] = optionalJson(supportUrl);
    json["supportEmail"] = optionalJson(supportEmail);
    json["webPageUrl"] = optionalJson(webPageUrl);
    json["announce"] = optionalJson(announce);
    json["announceUrl"] = optionalJson(announceUrl);
    json["banner"] = banner ? banner->toJson() : Json(nullptr);
    json["routing"] = optionalJson(routing);
    json["routingEnabled"] = routingEnabled;
    json["autoroutingUrl"] = optionalJson(autoroutingUrl);
    json["sortOrder"] = optionalJson(sortOrder);
    json["hideUrl"] = hideUrl;
    json["perAppProxy"] = perAppProxy ? perAppProxy->toJson() : Json(nullptr);
    return json;
}

std::optional<SubscriptionMeta> SubscriptionMeta::fromJson(const Json& json) {
    if (!json.is_object()) {
        return std::nullopt;
    }
    JsonFields read{json};
    SubscriptionMeta meta;
    meta.title = read.optionalString("title");
    meta.description = read.optionalString("description");
    meta.updateIntervalHours = read.optionalInteger("updateIntervalHours");
    meta.expiresAt = read.dateTime("expiresAt");
    meta.uploadBytes = read.optionalInteger("uploadBytes");
    meta.downloadBytes = read.optionalInteger("downloadBytes");
    meta.totalBytes = read.optionalInteger("totalBytes");
    meta.supportUrl = read.optionalString("supportUrl");
    meta.supportEmail = read.optionalString("supportEmail");
    meta.webPageUrl = read.optionalString("webPageUrl");
    meta.announce = read.optionalString("announce");
    meta.announceUrl = read.optionalString("announceUrl");
    meta.banner = read.nested<SubscriptionBanner>("banner");
    meta.routing = read.optionalString("routing");
    meta.routingEnabled = read.boolean("routingEnabled", true);
    meta.autoroutingUrl = read.optionalString("autoroutingUrl");
    meta.sortOrder = read.optionalString("sortOrder");
    meta.hideUrl = read.boolean("hideUrl", false);
    meta.perAppProxy = read.nested<PerAppProxyHint>("perAppProxy");
    if (!read.ok) {
        return std::nullopt;
    }
    return meta;
}

// ---- Subscription --------------------------------------------------------------------------

Subscription::Subscription(QString id, QString url, SubscriptionMeta meta, QDateTime addedAt,
                           std::optional<QDateTime> lastUpdatedAt, std::optional<QString> lastError)
    : _id(std::move(id)), _url(std::move(url)), _meta(std::move(meta)), _addedAt(std::move(addedAt)),
      _lastUpdatedAt(std::move(lastUpdatedAt)), _lastError(std::move(lastError)) {}

QString Subscription::idForUrl(const QString& url) {
    const QByteArray bytes = url.trimmed().toUtf8();
    return QLatin1Char('s') + QStringLiteral("%1").arg(fnv1a(bytes), 8, 16, QLatin1Char('0')) +
           QString::number(bytes.size());
}

QString Subscription::displayTitle() const {
    return displayTitle(L10n::instance().s());
}

QString Subscription::displayTitle(const AppLocalizations& strings) const {
    if (_meta.title) {
        const QString title = _meta.title->trimmed();
        if (!title.isEmpty()) {
            return title;
        }
    }
    const QUrl url(_url);
    if (url.isValid() && !url.host().isEmpty()) {
        return url.host();
    }
    return strings.subscriptionUntitled();
}

std::chrono::hours Subscription::updateInterval() const {
    // A provider may send any 64-bit number of hours; capped where the interval still fits
    // in milliseconds, so that due-time arithmetic cannot overflow.
    constexpr qint64 maxHours = std::chrono::duration_cast<std::chrono::hours>(std::chrono::milliseconds::max()).count();
    return std::chrono::hours(std::min(_meta.updateIntervalHours.value_or(24), maxHours));
}

Subscription Subscription::copyWith(const Changes& changes) const {
    Subscription copy = *this;
    if (changes.url) {
        copy._url = *changes.url;
    }
    if (changes.meta) {
        copy._meta = *changes.meta;
    }
    if (changes.lastUpdatedAt) {
        copy._lastUpdatedAt = *changes.lastUpdatedAt;
    }
    if (changes.lastError) {
        if (const auto* text = std::get_if<QString>(&*changes.lastError)) {
            copy._lastError = *text;
        } else {
            copy._lastError.reset();
        }
    }
    return copy;
}

Json Subscription::toJson() const {
    Json json = Json::object();
    json["id"] = _id;
    json["url"] = _url;
    json["meta"] = _meta.toJson();
    json["addedAt"] = dateTimeToIso(_addedAt);
    json["lastUpdatedAt"] = optionalJson(_lastUpdatedAt);
    json["lastError"] = optionalJson(_lastError);
    return json;
}

std::optional<Subscription> Subscription::fromJson(const Json& json, const QDateTime& now) {
    if (!json.is_object()) {
        return std::nullopt;
    }
    JsonFields read{json};
    Subscription subscription;
    subscription._id = read.requiredString("id");
    subscription._url = read.requiredString("url");
    if (const Json* meta = read.present("meta")) {
        const auto parsed = meta->is_object() ? SubscriptionMeta::fromJson(*meta) : std::nullopt;
        if (!parsed) {
            return std::nullopt;
        }
        subscription._meta = *parsed;
    }
    subscription._addedAt = read.dateTime("addedAt").value_or(now);
    subscription._lastUpdatedAt = read.dateTime("lastUpdatedAt");
    subscription._lastError = read.optionalString("lastError");
    if (!read.ok) {
        return std::nullopt;
    }
    return subscription;
}
