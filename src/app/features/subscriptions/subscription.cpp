#include "features/subscriptions/subscription.h"

#include "l10n/l10n.h"
#include "utils/date_time.h"

#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>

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

// Lenient about missing keys, strict about types: a present value of another JSON type
// marks the object unreadable, and the caller then drops the whole stored list.
struct Reader {
    const Json& object;
    bool ok = true;

    const Json* present(const char* key) const {
        const auto it = object.find(key);
        if (it == object.end() || it->is_null()) {
            return nullptr;
        }
        return &*it;
    }

    std::optional<QString> string(const char* key) {
        const Json* value = present(key);
        if (!value) {
            return std::nullopt;
        }
        if (!value->is_string()) {
            ok = false;
            return std::nullopt;
        }
        return value->get<QString>();
    }

    // A string that must be there (ids and URLs).
    QString requiredString(const char* key) {
        const Json* value = present(key);
        if (!value || !value->is_string()) {
            ok = false;
            return {};
        }
        return value->get<QString>();
    }

    // Any JSON number, truncated towards zero; clamped so that a huge one cannot overflow.
    std::optional<qint64> integer(const char* key) {
        const Json* value = present(key);
        if (!value) {
            return std::nullopt;
        }
        constexpr qint64 high = std::numeric_limits<qint64>::max();
        constexpr qint64 low = std::numeric_limits<qint64>::min();
        if (value->is_number_unsigned()) {
            return qint64(std::min<Json::number_unsigned_t>(value->get<Json::number_unsigned_t>(), quint64(high)));
        }
        if (value->is_number_integer()) {
            return qint64(value->get<Json::number_integer_t>());
        }
        if (value->is_number_float()) {
            const double n = std::trunc(value->get<double>());
            if (std::isnan(n)) {
                return std::nullopt;
            }
            // 2^63 is exactly representable; anything at or above it is clamped.
            if (n >= 9223372036854775808.0) {
                return high;
            }
            if (n <= double(low)) {
                return low;
            }
            return qint64(n);
        }
        ok = false;
        return std::nullopt;
    }

    bool boolean(const char* key, bool fallback) {
        const Json* value = present(key);
        if (!value) {
            return fallback;
        }
        if (!value->is_boolean()) {
            ok = false;
            return fallback;
        }
        return value->get<bool>();
    }

    std::optional<QDateTime> dateTime(const char* key) {
        const auto text = string(key);
        return text ? dateTimeFromIso(*text) : std::nullopt;
    }

    // A nested object read by `read`; nothing when absent; unreadable when of another type.
    template <typename T>
    std::optional<T> nested(const char* key) {
        const Json* value = present(key);
        if (!value) {
            return std::nullopt;
        }
        std::optional<T> result = value->is_object() ? T::fromJson(*value) : std::nullopt;
        if (!result) {
            ok = false;
        }
        return result;
    }
};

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
    Reader read{json};
    SubscriptionBanner banner;
    banner.text = read.string("text").value_or(QString());
    banner.buttonText = read.string("buttonText");
    banner.buttonUrl = read.string("buttonUrl");
    banner.backgroundColor = read.string("backgroundColor");
    banner.buttonColor = read.string("buttonColor");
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
    Reader read{json};
    PerAppProxyHint hint;
    hint.enabled = read.boolean("enabled", false);
    hint.mode = read.string("mode").value_or(QStringLiteral("include"));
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
    Reader read{json};
    SubscriptionMeta meta;
    meta.title = read.string("title");
    meta.description = read.string("description");
    meta.updateIntervalHours = read.integer("updateIntervalHours");
    meta.expiresAt = read.dateTime("expiresAt");
    meta.uploadBytes = read.integer("uploadBytes");
    meta.downloadBytes = read.integer("downloadBytes");
    meta.totalBytes = read.integer("totalBytes");
    meta.supportUrl = read.string("supportUrl");
    meta.supportEmail = read.string("supportEmail");
    meta.webPageUrl = read.string("webPageUrl");
    meta.announce = read.string("announce");
    meta.announceUrl = read.string("announceUrl");
    meta.banner = read.nested<SubscriptionBanner>("banner");
    meta.routing = read.string("routing");
    meta.routingEnabled = read.boolean("routingEnabled", true);
    meta.autoroutingUrl = read.string("autoroutingUrl");
    meta.sortOrder = read.string("sortOrder");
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
    Reader read{json};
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
    subscription._lastError = read.string("lastError");
    if (!read.ok) {
        return std::nullopt;
    }
    return subscription;
}
