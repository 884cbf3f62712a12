#include "features/profiles/profile.h"

#include "utils/json_fields.h"
#include "utils/json_writer.h"

#include <array>
#include <charconv>
#include <cstring>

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

template <JsonWriter::Nesting nesting>
void Profile::writeJson(QByteArray& out, QStringView expiresText) const {
    using JsonWriter::writeRaw;
    // Room for the worst case of every field at once, then plain pointer writes: the list
    // of a large subscription is written on every change, and a library call per piece
    // costs more than the piece.
    auto size = [](const std::optional<QString>& value) { return value ? value->size() : 0; };
    const qsizetype units = _id.size() + _name.size() + _host.size() + size(_userId) + _rawKey.size() +
                            expiresText.size() + size(_serverName) + size(_subscriptionUrl) +
                            size(_subscriptionId);
    char* d = JsonWriter::reserve(out, JsonWriter::maxStringSize(units, nesting) + 9 * 4 + 512);
    auto string = [&d](QStringView text) { d = JsonWriter::writeString<nesting>(d, text); };
    auto optional = [&](const std::optional<QString>& value) {
        if (value) {
            string(*value);
        } else {
            d = writeRaw<nesting, "null">(d);
        }
    };
    d = writeRaw<nesting, "{\"id\":">(d);
    string(_id);
    d = writeRaw<nesting, ",\"name\":">(d);
    string(_name);
    d = writeRaw<nesting, ",\"protocol\":\"">(d);
    // The names are plain lower-case words.
    const QByteArrayView protocol(infoOf(_protocol).name);
    std::memcpy(d, protocol.data(), size_t(protocol.size()));
    d += protocol.size();
    d = writeRaw<nesting, "\",\"host\":">(d);
    string(_host);
    d = writeRaw<nesting, ",\"port\":">(d);
    d = std::to_chars(d, d + 12, _port).ptr;
    d = writeRaw<nesting, ",\"userId\":">(d);
    optional(_userId);
    d = writeRaw<nesting, ",\"tlsEnabled\":">(d);
    d = _tlsEnabled ? writeRaw<nesting, "true">(d) : writeRaw<nesting, "false">(d);
    d = writeRaw<nesting, ",\"rawKey\":">(d);
    string(_rawKey);
    d = writeRaw<nesting, ",\"expiresAt\":">(d);
    if (_expiresAt) {
        string(expiresText);
    } else {
        d = writeRaw<nesting, "null">(d);
    }
    d = writeRaw<nesting, ",\"serverName\":">(d);
    optional(_serverName);
    d = writeRaw<nesting, ",\"subscriptionUrl\":">(d);
    optional(_subscriptionUrl);
    d = writeRaw<nesting, ",\"subscriptionId\":">(d);
    optional(_subscriptionId);
    *d++ = '}';
    JsonWriter::commit(out, d);
}

void Profile::appendJson(QByteArray& out, QStringView expiresText, JsonWriter::Nesting nesting) const {
    if (nesting == JsonWriter::Nesting::plain) {
        writeJson<JsonWriter::Nesting::plain>(out, expiresText);
    } else {
        writeJson<JsonWriter::Nesting::inLiteral>(out, expiresText);
    }
}

std::optional<Profile> Profile::fromJson(const Json& json, const QString& untitledName) {
    if (!json.is_object()) {
        return std::nullopt;
    }
    JsonFields read{json};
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
    profile._expiresAt = read.dateTime("expiresAt");
    profile._serverName = read.optionalString("serverName");
    profile._subscriptionUrl = read.optionalString("subscriptionUrl");
    profile._subscriptionId = read.optionalString("subscriptionId");
    if (!read.ok) {
        return std::nullopt;
    }
    return profile;
}
