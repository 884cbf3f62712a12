#include "features/profiles/profile.h"

#include "utils/json_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

struct ProtocolInfo {
    ProfileProtocol protocol;
    const char* name;
    const char* label;
};

constexpr std::array<ProtocolInfo, 6> protocols{{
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
    return protocols.front();
}

// Reading is lenient about missing keys but strict about types: a present value of another
// JSON type makes the element unreadable, which the caller turns into an empty list.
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

    std::optional<QString> optionalString(const char* key) {
        const Json* value = present(key);
        if (!value) {
            return std::nullopt;
        }
        if (!value->is_string()) {
            ok = false;
            return std::nullopt;
        }
        return QString::fromStdString(value->get_ref<const std::string&>());
    }

    QString string(const char* key, const QString& fallback) {
        return optionalString(key).value_or(fallback);
    }

    int integer(const char* key, int fallback) {
        const Json* value = present(key);
        if (!value) {
            return fallback;
        }
        constexpr auto low = std::numeric_limits<int>::min();
        constexpr auto high = std::numeric_limits<int>::max();
        if (value->is_number_unsigned()) {
            return int(std::min<Json::number_unsigned_t>(value->get<Json::number_unsigned_t>(), high));
        }
        if (value->is_number_integer()) {
            return int(std::clamp<Json::number_integer_t>(value->get<Json::number_integer_t>(), low, high));
        }
        if (value->is_number_float()) {
            // Truncated towards zero; clamped so that a huge stored number cannot overflow.
            const double n = std::trunc(value->get<double>());
            return int(std::clamp(n, double(low), double(high)));
        }
        ok = false;
        return fallback;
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
};

Json optionalToJson(const std::optional<QString>& value) {
    return value ? Json(value->toStdString()) : Json(nullptr);
}

} // namespace

QString protocolName(ProfileProtocol protocol) {
    return QString::fromLatin1(infoOf(protocol).name);
}

QString protocolLabel(ProfileProtocol protocol) {
    return QString::fromLatin1(infoOf(protocol).label);
}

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

Json Profile::toJson() const {
    Json json = Json::object();
    json["id"] = _id.toStdString();
    json["name"] = _name.toStdString();
    json["protocol"] = protocolName(_protocol).toStdString();
    json["host"] = _host.toStdString();
    json["port"] = _port;
    json["userId"] = optionalToJson(_userId);
    json["tlsEnabled"] = _tlsEnabled;
    json["rawKey"] = _rawKey.toStdString();
    json["expiresAt"] = _expiresAt ? Json(dateTimeToIso(*_expiresAt).toStdString()) : Json(nullptr);
    json["serverName"] = optionalToJson(_serverName);
    json["subscriptionUrl"] = optionalToJson(_subscriptionUrl);
    json["subscriptionId"] = optionalToJson(_subscriptionId);
    return json;
}

void Profile::appendJson(QByteArray& out, QStringView expiresText) const {
    auto optional = [&out](const std::optional<QString>& value) {
        if (value) {
            JsonWriter::appendString(out, *value);
        } else {
            JsonWriter::appendNull(out);
        }
    };
    out.append("{\"id\":");
    JsonWriter::appendString(out, _id);
    out.append(",\"name\":");
    JsonWriter::appendString(out, _name);
    out.append(",\"protocol\":\"");
    out.append(infoOf(_protocol).name);
    out.append("\",\"host\":");
    JsonWriter::appendString(out, _host);
    out.append(",\"port\":");
    JsonWriter::appendInt(out, _port);
    out.append(",\"userId\":");
    optional(_userId);
    out.append(",\"tlsEnabled\":");
    JsonWriter::appendBool(out, _tlsEnabled);
    out.append(",\"rawKey\":");
    JsonWriter::appendString(out, _rawKey);
    out.append(",\"expiresAt\":");
    if (_expiresAt) {
        JsonWriter::appendString(out, expiresText);
    } else {
        JsonWriter::appendNull(out);
    }
    out.append(",\"serverName\":");
    optional(_serverName);
    out.append(",\"subscriptionUrl\":");
    optional(_subscriptionUrl);
    out.append(",\"subscriptionId\":");
    optional(_subscriptionId);
    out.append('}');
}

std::optional<Profile> Profile::fromJson(const Json& json, const QString& untitledName) {
    if (!json.is_object()) {
        return std::nullopt;
    }
    Reader read{json};
    Profile profile;
    profile._id = read.string("id", QString());
    profile._name = read.string("name", untitledName);
    // An unknown protocol name is not a type error: it reads as vless.
    profile._protocol = protocolFromName(read.string("protocol", QString())).value_or(ProfileProtocol::vless);
    profile._host = read.string("host", QString());
    profile._port = read.integer("port", 0);
    profile._userId = read.optionalString("userId");
    profile._tlsEnabled = read.boolean("tlsEnabled", true);
    profile._rawKey = read.string("rawKey", QString());
    if (const auto expires = read.optionalString("expiresAt")) {
        profile._expiresAt = dateTimeFromIso(*expires);
    }
    profile._serverName = read.optionalString("serverName");
    profile._subscriptionUrl = read.optionalString("subscriptionUrl");
    profile._subscriptionId = read.optionalString("subscriptionId");
    if (!read.ok) {
        return std::nullopt;
    }
    return profile;
}
