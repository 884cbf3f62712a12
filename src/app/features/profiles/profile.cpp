/*
 * Converts a server profile to and from its stored JSON object, driven by one table that pairs
 * each key with a pointer to the member holding it. Writing walks the table and picks the JSON
 * form from the member's type. The two readers, one over a Json value and one over simdjson's
 * elements, both pass each value through assign, so they accept and reject the same types. They
 * differ in how texts become strings and date-times: the list reader keeps its last results
 * between calls. A second small table maps protocols to their stored names and labels.
 */
#include "features/profiles/profile.h"

#include "utils/date_time.h"
#include "utils/json_dom.h"
#include "utils/stored_value.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>

namespace {

struct ProtocolInfo {
    ProfileProtocol protocol;
    const char* name;
    const char* label;
};

// The stored names are matched exactly when read back, so changing one makes profiles already
// stored under it read as vless.
constexpr std::array<ProtocolInfo, protocolCount> protocols{{
    {ProfileProtocol::vless, "vless", "VLESS"},
    {ProfileProtocol::hysteria2, "hysteria2", "Hysteria2"},
    {ProfileProtocol::trojan, "trojan", "Trojan"},
    {ProfileProtocol::tuic, "tuic", "TUIC"},
    {ProfileProtocol::shadowsocks, "shadowsocks", "Shadowsocks"},
    {ProfileProtocol::vmess, "vmess", "VMess"},
}};

const ProtocolInfo& infoOf(ProfileProtocol protocol) {
    for (const ProtocolInfo& info : protocols) {
        if (info.protocol == protocol) {
            return info;
        }
    }
    // Reached only for a value outside the table, which then takes the name and label of the first
    // row, vless.
    return protocols.front();
}

QString textOf(std::string_view text) {
    return storedText(text);
}

// The key's place in the table; -1 for a key that is not stored.
int fieldIndex(std::string_view key) {
    const auto& fields = Profile::fields();
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].key == key) {
            return int(i);
        }
    }
    return -1;
}

} // namespace

QString protocolName(ProfileProtocol protocol) {
    return QString::fromLatin1(infoOf(protocol).name);
}

QString protocolLabel(ProfileProtocol protocol) {
    return QString::fromLatin1(infoOf(protocol).label);
}

// The comparison is case-sensitive: "vmess" is found, while the label "VMess" gives nothing.
std::optional<ProfileProtocol> protocolFromName(const QString& name) {
    for (const ProtocolInfo& info : protocols) {
        if (name == QLatin1String(info.name)) {
            return info.protocol;
        }
    }
    return std::nullopt;
}

Profile::Profile(QString id, QString name, ProfileProtocol protocol, QString host, int port,
                 std::optional<QString> userId, bool tlsEnabled, QString rawKey,
                 std::optional<QDateTime> expiresAt, std::optional<QString> serverName,
                 std::optional<QString> subscriptionUrl, std::optional<QString> subscriptionId)
    : _id(std::move(id)), _name(std::move(name)), _protocol(protocol), _host(std::move(host)),
      _port(port), _userId(std::move(userId)), _tlsEnabled(tlsEnabled), _rawKey(std::move(rawKey)),
      _expiresAt(std::move(expiresAt)), _serverName(std::move(serverName)),
      _subscriptionUrl(std::move(subscriptionUrl)), _subscriptionId(std::move(subscriptionId)) {}

// The row order is the order in which the text writer emits the keys, and row 0 is the one that
// gets the opening brace in plainJsonPieces. The size 12 is repeated in JsonPieces and in
// DomReader's arrays, so a new key has to change all of them together.
const std::array<Profile::Field, 12>& Profile::fields() {
    static const std::array<Field, 12> table{{
        {"id", &Profile::_id},
        {"name", &Profile::_name},
        {"protocol", &Profile::_protocol},
        {"host", &Profile::_host},
        {"port", &Profile::_port},
        {"userId", &Profile::_userId},
        {"tlsEnabled", &Profile::_tlsEnabled},
        {"rawKey", &Profile::_rawKey},
        {"expiresAt", &Profile::_expiresAt},
        {"serverName", &Profile::_serverName},
        {"subscriptionUrl", &Profile::_subscriptionUrl},
        {"subscriptionId", &Profile::_subscriptionId},
    }};
    return table;
}

namespace {

// Stores one value in the field's member; false when the value is of a type the key does not
// take. Null keeps the member as it is. `text` turns a stored text into the member's QString
// and `dateTime` one into a date-time (the list reader shares and caches them).
template <typename Text, typename DateTime>
bool assign(Profile& profile, const Profile::Member& member, const StoredValue& value, Text&& text,
            DateTime&& dateTime) {
    using Type = StoredValue::Type;
    // Tested before any type check, so null is accepted for every key, including those whose
    // member is not optional.
    if (value.type == Type::null) {
        return true;
    }
    // The lambda is instantiated once per pointer type in Member, and if constexpr compiles only
    // the branch that fits. A type added to Member without a branch of its own falls into the text
    // case at the end.
    return std::visit(
        [&](auto pointer) {
            auto& target = profile.*pointer;
            using Target = std::remove_reference_t<decltype(target)>;
            if constexpr (std::is_same_v<Target, bool>) {
                if (value.type != Type::boolean) {
                    return false;
                }
                target = value.flag;
            } else if constexpr (std::is_same_v<Target, int>) {
                if (value.type != Type::number) {
                    return false;
                }
                // Clamped while still 64 bits wide, since narrowing first would wrap: a stored
                // 3000000000 becomes 2147483647. No port range is enforced here.
                target = int(std::clamp<qint64>(value.number, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
            } else {
                if (value.type != Type::text) {
                    return false;
                }
                if constexpr (std::is_same_v<Target, ProfileProtocol>) {
                    // An unknown protocol name is not a type error: it reads as vless.
                    target = protocolFromName(textOf(value.text)).value_or(ProfileProtocol::vless);
                } else if constexpr (std::is_same_v<Target, std::optional<QDateTime>>) {
                    // A text that is no date-time reads as none.
                    target = dateTime(value.text);
                } else {
                    // Serves both QString and optional QString members. For an optional one, a
                    // stored "" gives a present but empty value, distinct from the absent value
                    // that null leaves.
                    target = text(value.text);
                }
            }
            return true;
        },
        member);
}

} // namespace

Json Profile::toJson() const {
    Json json = Json::object();
    for (const Field& field : fields()) {
        const std::string key(field.key);
        std::visit(
            [&](auto pointer) {
                const auto& value = this->*pointer;
                using Value = std::remove_cvref_t<decltype(value)>;
                if constexpr (std::is_same_v<Value, ProfileProtocol>) {
                    json[key] = protocolName(value).toStdString();
                } else if constexpr (std::is_same_v<Value, std::optional<QDateTime>>) {
                    json[key] = value ? Json(dateTimeToIso(*value).toStdString()) : Json(nullptr);
                } else if constexpr (std::is_same_v<Value, std::optional<QString>>) {
                    json[key] = value ? Json(value->toStdString()) : Json(nullptr);
                } else if constexpr (std::is_same_v<Value, QString>) {
                    json[key] = value.toStdString();
                } else {
                    // Only int and bool members get here, and they become a JSON number and true
                    // or false.
                    json[key] = value;
                }
            },
            field.member);
    }
    return json;
}

Profile::JsonPieces Profile::plainJsonPieces() {
    JsonPieces pieces;
    const auto& table = fields();
    for (size_t i = 0; i < table.size(); ++i) {
        const QByteArray key(table[i].key.data(), qsizetype(table[i].key.size()));
        // The separators are part of the key pieces, so the writer needs no first-item test: row 0
        // gives {"id": and row 1 gives ,"name": while the closing brace is left to writeJson.
        pieces.keys[i] = (i == 0 ? "{\"" : ",\"") + key + "\":";
    }
    for (const ProtocolInfo& info : protocols) {
        // The names are plain lower-case words.
        pieces.protocols[size_t(info.protocol)] = '"' + QByteArray(info.name) + '"';
    }
    return pieces;
}

std::optional<Profile> Profile::fromJson(const Json& json, const QString& untitledName) {
    if (!json.is_object()) {
        return std::nullopt;
    }
    Profile profile;
    // Set before the fields are read, so a missing or null name leaves it in place and a stored
    // text replaces it.
    profile._name = untitledName;
    for (const Field& field : fields()) {
        const auto it = json.find(field.key);
        if (it == json.end()) {
            continue;
        }
        const bool ok = assign(
            profile, field.member, storedValue(*it),
            [](std::string_view text) { return textOf(text); },
            [](std::string_view text) { return dateTimeFromIso(textOf(text)); });
        // One value of the wrong type rejects the whole profile, not just that field.
        if (!ok) {
            return std::nullopt;
        }
    }
    return profile;
}

Profile::DomReader::DomReader(QString untitledName) : _untitledName(std::move(untitledName)) {}

std::optional<Profile> Profile::DomReader::read(const simdjson::dom::element& element) {
    simdjson::dom::object object;
    if (element.get_object().get(object) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    // simdjson keeps a repeated key's every value; nlohmann's reading keeps the last.
    std::array<std::optional<simdjson::dom::element>, 12> values;
    // Values are only collected here and checked afterwards, so an overwritten duplicate is never
    // type-checked: "port":"x" followed by "port":1 reads as 1, while the reverse order rejects
    // the profile. Unknown keys are skipped.
    for (const simdjson::dom::key_value_pair field : object) {
        if (const int i = fieldIndex(field.key); i >= 0) {
            values[size_t(i)] = field.value;
        }
    }
    Profile profile;
    profile._name = _untitledName;
    const auto& table = fields();
    for (size_t i = 0; i < table.size(); ++i) {
        if (!values[i]) {
            continue;
        }
        // Kept per key, so a subscription address is compared with the previous profile's address
        // and not with another field's text. The cached view does not own its characters: the text
        // it points to must stay alive until the next read has compared against it.
        auto& last = _last[i];
        const auto text = [&last](std::string_view stored) {
            // A default-constructed view equals an empty text, so without the null check a first
            // stored "" would return the untouched cache entry instead of going through textOf.
            if (last.first.data() == nullptr || last.first != stored) {
                last = {stored, textOf(stored)};
            }
            return last.second;
        };
        const auto dateTime = [this](std::string_view stored) {
            const QString text = textOf(stored);
            // The second condition covers the first call, when an empty text would match the empty
            // _expiryText. It also means a text that gave no date-time is parsed again each time
            // it appears.
            if (text != _expiryText || !_expiry) {
                _expiryText = text;
                _expiry = dateTimeFromIso(text);
            }
            return _expiry;
        };
        if (!assign(profile, table[i].member, storedValue(*values[i]), text, dateTime)) {
            return std::nullopt;
        }
    }
    return profile;
}
