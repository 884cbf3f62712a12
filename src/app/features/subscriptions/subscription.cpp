/*
 * Writes subscriptions to JSON and reads them back from either of two JSON libraries, driven by
 * one key table per type. treeOf walks a table to write; readFields walks the same table to read,
 * and nested records go back through it with their own tables. An unreadable value at any depth
 * makes the whole outer record unreadable, whereas a missing optional key just leaves the default.
 * The rest derives a subscription's id, title, update interval and changed copies. Ids rest on a
 * hash of the URL, so that computation has to stay as it is.
 */
#include "features/subscriptions/subscription.h"

#include "l10n/l10n.h"
#include "utils/date_time.h"
#include "utils/stored_value.h"

#include <QUrl>

#include <algorithm>
#include <array>
#include <string_view>
#include <type_traits>
#include <variant>

namespace {

// 32-bit FNV-1a.
quint32 fnv1a(const QByteArray& bytes) {
    quint32 hash = 0x811C9DC5u;
    for (const char byte : bytes) {
        // The cast prevents sign extension: where char is signed, byte 0xD0 would otherwise enter
        // as 0xFFFFFFD0 and alter the upper bits too.
        hash ^= quint8(byte);
        // Unsigned overflow wraps modulo 2^32, which the algorithm relies on.
        hash *= 16777619u;
    }
    return hash;
}

// ---- The stored keys ------------------------------------------------------------------------
//
// Each stored type has one table of its keys in their stored order, each key with the member
// that holds it; the member's type says how its value is stored. The tree and the reading
// (from nlohmann's tree or simdjson's) both go by the table.

// `Values` are the types of the owner's stored members.
template <typename Owner, typename... Values> struct StoredField {
    std::string_view key;
    // A member pointer, typed by the member it leads to. A member of a new type needs that type in
    // the alias of its table below, plus a matching branch in jsonOf and readFields.
    std::variant<Values Owner::*...> member;
    // A key that must be there with a value (ids and URLs): absent or null is unreadable.
    bool required = false;
};

using BannerField = StoredField<SubscriptionBanner, QString, std::optional<QString>>;
using HintField = StoredField<PerAppProxyHint, bool, QString, QStringList>;
using MetaField = StoredField<SubscriptionMeta, std::optional<QString>, std::optional<qint64>,
                              std::optional<QDateTime>, std::optional<SubscriptionBanner>, bool,
                              std::optional<PerAppProxyHint>>;
using SubscriptionField = StoredField<Subscription, QString, SubscriptionMeta, QDateTime,
                                      std::optional<QDateTime>, std::optional<QString>>;

// Keeps the table's order, so position i in the looked-up values belongs to row i.
template <typename Field, size_t N>
constexpr std::array<std::string_view, N> keysOf(const std::array<Field, N>& table) {
    std::array<std::string_view, N> keys;
    for (size_t i = 0; i < N; ++i) {
        keys[i] = table[i].key;
    }
    return keys;
}

// Chooses the stored form from the member's type at compile time. Optionals reach the last branch:
// an empty one becomes null, a filled one is passed through again as its inner type. Null reads
// back as a missing key, so empty optionals survive a round trip.
template <typename Value> Json jsonOf(const Value& value) {
    if constexpr (std::is_same_v<Value, QDateTime>) {
        return Json(dateTimeToIso(value));
    } else if constexpr (std::is_same_v<Value, QStringList>) {
        Json list = Json::array();
        for (const QString& item : value) {
            list.push_back(item);
        }
        return list;
    } else if constexpr (std::is_same_v<Value, SubscriptionMeta> ||
                         std::is_same_v<Value, SubscriptionBanner> ||
                         std::is_same_v<Value, PerAppProxyHint>) {
        return value.toJson();
    } else if constexpr (std::is_same_v<Value, QString> || std::is_same_v<Value, bool> ||
                         std::is_same_v<Value, qint64>) {
        return Json(value);
    } else {
        // The optional ones.
        return value ? jsonOf(*value) : Json(nullptr);
    }
}

// Writes every key of the table, also those whose member is empty, in table order.
template <typename Owner, typename Field, size_t N>
Json treeOf(const Owner& owner, const std::array<Field, N>& table) {
    Json json = Json::object();
    for (const auto& field : table) {
        std::visit([&](auto pointer) { json[std::string(field.key)] = jsonOf(owner.*pointer); },
                   field.member);
    }
    return json;
}

// Declared ahead because readFields calls these readers, while they need readFields and the tables
// defined further down. The nested types make the calls mutual.
template <typename Node> std::optional<SubscriptionBanner> readBanner(const Node& node);
template <typename Node> std::optional<PerAppProxyHint> readHint(const Node& node);
template <typename Node> std::optional<SubscriptionMeta> readMeta(const Node& node);

// Reads the keys of `table` from the object `node` into `owner`, whose members hold the
// values a missing or null key leaves; false when the object is unreadable.
template <typename Owner, typename Field, size_t N, typename Node>
bool readFields(Owner& owner, const std::array<Field, N>& table, const Node& node) {
    // Built once per instantiation, from the table of the first call. This holds because each
    // owner type has a single table; a second one of the same size and field type would be read
    // with the wrong keys.
    static const std::array<std::string_view, N> keys = keysOf(table);
    const auto values = storedFields(node, keys);
    if (!values) {
        return false;
    }
    for (size_t i = 0; i < N; ++i) {
        const auto& present = (*values)[i];
        // An absent key gets a default StoredValue, so that it takes the same path as an explicit
        // null.
        const StoredValue value = present ? storedValue(*present) : StoredValue{};
        if (value.type == StoredValue::Type::null) {
            if (table[i].required) {
                return false;
            }
            // Leaves the owner's member untouched, so whatever the caller put there beforehand
            // acts as the default.
            continue;
        }
        // The visit recovers the member's static type, and the `if constexpr` chain then compiles
        // only the branch for it. Each branch checks the stored type before assigning, and a
        // mismatch is an error, not a default: "hideUrl": "true" makes the record unreadable.
        const bool ok = std::visit(
            [&](auto pointer) {
                auto& target = owner.*pointer;
                using Target = std::remove_reference_t<decltype(target)>;
                using Type = StoredValue::Type;
                if constexpr (std::is_same_v<Target, bool>) {
                    if (value.type != Type::boolean) {
                        return false;
                    }
                    target = value.flag;
                } else if constexpr (std::is_same_v<Target, std::optional<qint64>>) {
                    if (value.type != Type::number) {
                        return false;
                    }
                    target = value.number;
                } else if constexpr (std::is_same_v<Target, QStringList>) {
                    QStringList list;
                    // An element that is not text is refused rather than skipped, and the failed
                    // list makes the record unreadable.
                    const bool read = forEachStored(*present, [&list](const auto& item) {
                        const StoredValue text = storedValue(item);
                        if (text.type != StoredValue::Type::text) {
                            return false;
                        }
                        list.append(storedText(text.text));
                        return true;
                    });
                    if (!read) {
                        return false;
                    }
                    target = std::move(list);
                } else if constexpr (std::is_same_v<Target, std::optional<SubscriptionBanner>>) {
                    // Null was handled above, so a value is there at this point. If the nested
                    // reader gives nothing, the value is broken, and the failure passes up to the
                    // enclosing record.
                    target = readBanner(*present);
                    return target.has_value();
                } else if constexpr (std::is_same_v<Target, std::optional<PerAppProxyHint>>) {
                    target = readHint(*present);
                    return target.has_value();
                } else if constexpr (std::is_same_v<Target, SubscriptionMeta>) {
                    std::optional<SubscriptionMeta> meta = readMeta(*present);
                    if (!meta) {
                        return false;
                    }
                    target = std::move(*meta);
                } else {
                    // The remaining member types, strings and date-times with or without optional,
                    // are all stored as text. A number in their place is an error, whereas a text
                    // that fails to parse as a date is not.
                    if (value.type != Type::text) {
                        return false;
                    }
                    if constexpr (std::is_same_v<Target, std::optional<QDateTime>>) {
                        // A text that is no date-time reads as none.
                        target = dateTimeFromIso(storedText(value.text));
                    } else if constexpr (std::is_same_v<Target, QDateTime>) {
                        // ... and keeps the stand-in.
                        if (auto time = dateTimeFromIso(storedText(value.text))) {
                            // Assigned only on success; otherwise the value set by the caller
                            // stays, for `addedAt` the time of reading.
                            target = std::move(*time);
                        }
                    } else {
                        target = storedText(value.text);
                    }
                }
                return true;
            },
            table[i].member);
        if (!ok) {
            // Earlier rows are already assigned by now, so the owner may be half filled. The
            // callers here drop it and return nothing.
            return false;
        }
    }
    return true;
}

// Row order is the order of writing. A key renamed here is no longer found in existing records,
// and its member then silently keeps the default.
const std::array<BannerField, 5> bannerFields{{
    {"text", &SubscriptionBanner::text},
    {"buttonText", &SubscriptionBanner::buttonText},
    {"buttonUrl", &SubscriptionBanner::buttonUrl},
    {"backgroundColor", &SubscriptionBanner::backgroundColor},
    {"buttonColor", &SubscriptionBanner::buttonColor},
}};

const std::array<HintField, 3> hintFields{{
    {"enabled", &PerAppProxyHint::enabled},
    {"mode", &PerAppProxyHint::mode},
    {"packages", &PerAppProxyHint::packages},
}};

// No key is marked required, so an empty object reads as a default SubscriptionMeta. A new member
// is neither saved nor restored until it has a row here.
const std::array<MetaField, 19> metaFields{{
    {"title", &SubscriptionMeta::title},
    {"description", &SubscriptionMeta::description},
    {"updateIntervalHours", &SubscriptionMeta::updateIntervalHours},
    {"expiresAt", &SubscriptionMeta::expiresAt},
    {"uploadBytes", &SubscriptionMeta::uploadBytes},
    {"downloadBytes", &SubscriptionMeta::downloadBytes},
    {"totalBytes", &SubscriptionMeta::totalBytes},
    {"supportUrl", &SubscriptionMeta::supportUrl},
    {"supportEmail", &SubscriptionMeta::supportEmail},
    {"webPageUrl", &SubscriptionMeta::webPageUrl},
    {"announce", &SubscriptionMeta::announce},
    {"announceUrl", &SubscriptionMeta::announceUrl},
    {"banner", &SubscriptionMeta::banner},
    {"routing", &SubscriptionMeta::routing},
    {"routingEnabled", &SubscriptionMeta::routingEnabled},
    {"autoroutingUrl", &SubscriptionMeta::autoroutingUrl},
    {"sortOrder", &SubscriptionMeta::sortOrder},
    {"hideUrl", &SubscriptionMeta::hideUrl},
    {"perAppProxy", &SubscriptionMeta::perAppProxy},
}};

// The fresh banner supplies the defaults that readFields leaves in place for missing keys.
// readHint and readMeta below work the same way.
template <typename Node> std::optional<SubscriptionBanner> readBanner(const Node& node) {
    SubscriptionBanner banner;
    return readFields(banner, bannerFields, node) ? std::optional(std::move(banner)) : std::nullopt;
}

template <typename Node> std::optional<PerAppProxyHint> readHint(const Node& node) {
    PerAppProxyHint hint;
    return readFields(hint, hintFields, node) ? std::optional(std::move(hint)) : std::nullopt;
}

template <typename Node> std::optional<SubscriptionMeta> readMeta(const Node& node) {
    SubscriptionMeta meta;
    return readFields(meta, metaFields, node) ? std::optional(std::move(meta)) : std::nullopt;
}

} // namespace

// Table and reader of the outermost record. Its id and url are the only keys marked required in
// these tables, so a record lacking either is refused, while one without "meta" gets a default
// meta.
struct SubscriptionFields {
    static const std::array<SubscriptionField, 6>& table() {
        static const std::array<SubscriptionField, 6> fields{{
            {"id", &Subscription::_id, true},
            {"url", &Subscription::_url, true},
            {"meta", &Subscription::_meta},
            {"addedAt", &Subscription::_addedAt},
            {"lastUpdatedAt", &Subscription::_lastUpdatedAt},
            {"lastError", &Subscription::_lastError},
        }};
        return fields;
    }

    template <typename Node>
    static std::optional<Subscription> read(const Node& node, const QDateTime& now) {
        Subscription subscription;
        // Has to be set before the fields are read: a stored date then replaces it, and a missing,
        // null or unparsable one leaves it. Set afterwards it would overwrite each stored date.
        subscription._addedAt = now;
        if (!readFields(subscription, table(), node)) {
            return std::nullopt;
        }
        return subscription;
    }
};

// ---- SubscriptionBanner --------------------------------------------------------------------

Json SubscriptionBanner::toJson() const {
    return treeOf(*this, bannerFields);
}

std::optional<SubscriptionBanner> SubscriptionBanner::fromJson(const Json& json) {
    return readBanner(json);
}

// ---- PerAppProxyHint -----------------------------------------------------------------------

Json PerAppProxyHint::toJson() const {
    return treeOf(*this, hintFields);
}

std::optional<PerAppProxyHint> PerAppProxyHint::fromJson(const Json& json) {
    return readHint(json);
}

// ---- SubscriptionMeta ----------------------------------------------------------------------

Json SubscriptionMeta::toJson() const {
    return treeOf(*this, metaFields);
}

std::optional<SubscriptionMeta> SubscriptionMeta::fromJson(const Json& json) {
    return readMeta(json);
}

// ---- Subscription --------------------------------------------------------------------------

Subscription::Subscription(QString id, QString url, SubscriptionMeta meta, QDateTime addedAt,
                           std::optional<QDateTime> lastUpdatedAt, std::optional<QString> lastError)
    : _id(std::move(id)), _url(std::move(url)), _meta(std::move(meta)),
      _addedAt(std::move(addedAt)), _lastUpdatedAt(std::move(lastUpdatedAt)),
      _lastError(std::move(lastError)) {}

// Builds "s", the hash as eight lower-case hex digits and the length in UTF-8 bytes. A blank URL,
// trimmed to nothing, keeps the hash's start value 0x811C9DC5 and gives "s811c9dc50". Surrounding
// blanks do not change the id, but any other difference in spelling, even in case, enters the
// hash. The zero fill keeps the hash part at a fixed width, so the length starts at the same place
// each time.
QString Subscription::idForUrl(const QString& url) {
    const QByteArray bytes = url.trimmed().toUtf8();
    return QLatin1Char('s') + QStringLiteral("%1").arg(fnv1a(bytes), 8, 16, QLatin1Char('0')) +
           QString::number(bytes.size());
}

// Takes the strings from the shared L10n instance; the overload below does the work with the
// strings it is given.
QString Subscription::displayTitle() const {
    return displayTitle(L10n::instance().s());
}

QString Subscription::displayTitle(const AppLocalizations& strings) const {
    if (_meta.title) {
        // Trimmed before the test, so a title of blanks counts as none and the host is tried next.
        const QString title = _meta.title->trimmed();
        if (!title.isEmpty()) {
            return title;
        }
    }
    const QUrl url(_url);
    // The host test is needed besides isValid(), since a text without a scheme can be a valid
    // relative URL with no host. Such a subscription gets the untitled label.
    if (url.isValid() && !url.host().isEmpty()) {
        return url.host();
    }
    return strings.subscriptionUntitled();
}

std::chrono::hours Subscription::updateInterval() const {
    // A provider may send any 64-bit number of hours; capped where the interval still fits
    // in milliseconds, so that due-time arithmetic cannot overflow.
    constexpr qint64 maxHours =
        std::chrono::duration_cast<std::chrono::hours>(std::chrono::milliseconds::max()).count();
    // Without a value from the provider the interval is 24 hours. With 64-bit milliseconds the cap
    // is 2562047788015 hours, so 12 stays 12 and a larger number than the cap is cut to it.
    return std::chrono::hours(std::min(_meta.updateIntervalHours.value_or(24), maxHours));
}

// Applies only the changes that are set. The id and the date added carry over as they are: a new
// URL does not lead to a new id, so the copy may hold an id that idForUrl would not give for its
// URL.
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
    // Has three states: unset keeps the old error, a text replaces it, and the variant's other
    // alternative clears it. A plain optional could not tell "keep" from "clear".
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
    return treeOf(*this, SubscriptionFields::table());
}

// `now` becomes the date added when the record holds no usable one; it has no other effect on the
// result.
std::optional<Subscription> Subscription::fromJson(const Json& json, const QDateTime& now) {
    return SubscriptionFields::read(json, now);
}

// Runs the same table and the same checks as fromJson, only on simdjson's nodes, so a change to
// the table or to readFields applies to both ways of reading.
std::optional<Subscription> Subscription::fromDom(const simdjson::dom::element& element,
                                                  const QDateTime& now) {
    return SubscriptionFields::read(element, now);
}
