#pragma once
// One server the user can connect through: the share link it came from plus the few fields
// the interface and the server selection need without parsing the link again.

#include "utils/date_time.h"
#include "utils/json.h"
#include "utils/json_writer.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <array>
#include <cstring>
#include <optional>
#include <string_view>
#include <type_traits>
#include <variant>

namespace simdjson::dom {
class element;
}

enum class ProfileProtocol { vless, hysteria2, trojan, tuic, shadowsocks, vmess };
inline constexpr size_t protocolCount = 6;

// The value's name as stored and as used in ids ("vless", "hysteria2", ...).
QString protocolName(ProfileProtocol protocol);
// The label shown for the protocol ("VLESS", "Hysteria2", ...).
QString protocolLabel(ProfileProtocol protocol);
std::optional<ProfileProtocol> protocolFromName(const QString& name);

class Profile {
public:
    // One stored key and the member that holds it; the member's type says how its value is
    // stored (text, text or null, protocol name, integer, boolean, date-time text or null).
    using Member = std::variant<QString Profile::*, std::optional<QString> Profile::*,
                                ProfileProtocol Profile::*, int Profile::*, bool Profile::*,
                                std::optional<QDateTime> Profile::*>;
    struct Field {
        std::string_view key;
        Member member;
    };
    // The twelve stored keys in their stored order. The tree, the writer and both readers
    // go by this table, so a key is named once.
    static const std::array<Field, 12>& fields();

    // Reads the stored elements of one list one after another. Values an element repeats
    // from the one before (a subscription's address, id and expiry) share one copy, and an
    // expiry is parsed once per run of equal texts: a list of ten thousand servers is read
    // at every start.
    class DomReader {
    public:
        explicit DomReader(QString untitledName);
        // As fromJson, from simdjson's reading of the element.
        std::optional<Profile> read(const simdjson::dom::element& element);

    private:
        QString _untitledName;
        // The last text read for each key, as it was stored and as decoded.
        std::array<std::pair<std::string_view, QString>, 12> _last;
        QString _expiryText;
        std::optional<QDateTime> _expiry;
    };

    Profile() = default;
    Profile(QString id, QString name, ProfileProtocol protocol, QString host, int port,
            std::optional<QString> userId, bool tlsEnabled, QString rawKey,
            std::optional<QDateTime> expiresAt, std::optional<QString> serverName,
            std::optional<QString> subscriptionUrl, std::optional<QString> subscriptionId);

    const QString& id() const { return _id; }
    const QString& name() const { return _name; }
    ProfileProtocol protocol() const { return _protocol; }
    const QString& host() const { return _host; }
    int port() const { return _port; }
    const std::optional<QString>& userId() const { return _userId; }
    bool tlsEnabled() const { return _tlsEnabled; }
    const QString& rawKey() const { return _rawKey; }
    const std::optional<QDateTime>& expiresAt() const { return _expiresAt; }
    const std::optional<QString>& serverName() const { return _serverName; }
    const std::optional<QString>& subscriptionUrl() const { return _subscriptionUrl; }
    const std::optional<QString>& subscriptionId() const { return _subscriptionId; }

    // A profile without a subscription id (or with an empty one) was added by hand.
    bool isStandalone() const { return !_subscriptionId || _subscriptionId->isEmpty(); }

    // All twelve keys, in their stored order, null for absent values.
    Json toJson() const;
    // The same object as compact JSON text (what dumping toJson gives), written by the
    // writer W, which decides where the text lands (see JsonWriter::TextWriter), at `d`
    // with jsonRoom<W> bytes of room. The stored list is written this way: `expiresText` is
    // the text of expiresAt, which the caller reuses across the profiles of one subscription.
    template <JsonWriter::TextWriter W> qsizetype jsonRoom(QStringView expiresText) const;
    template <JsonWriter::TextWriter W> char* writeJson(char* d, QStringView expiresText) const;
    // Reads one stored element; nothing when a key holds a value of the wrong JSON type.
    // `untitledName` stands in for a missing name; a missing or null key keeps the value a
    // new profile has (port 0, TLS on, vless). Of a repeated key the last value counts.
    static std::optional<Profile> fromJson(const Json& json, const QString& untitledName);

    friend bool operator==(const Profile&, const Profile&) = default;

private:
    // The text before each field's value ({"id": then ,"name": and so on) and each
    // protocol's value ("vless", ...) in the order of the enum, as W writes them: made once
    // per writer, copied for every profile.
    struct JsonPieces {
        std::array<QByteArray, 12> keys;
        std::array<QByteArray, protocolCount> protocols;
    };
    static JsonPieces plainJsonPieces();
    template <JsonWriter::TextWriter W> static const JsonPieces& jsonPieces();

    QString _id;
    QString _name;
    ProfileProtocol _protocol = ProfileProtocol::vless;
    QString _host;
    int _port = 0;
    std::optional<QString> _userId;
    bool _tlsEnabled = true;
    QString _rawKey;
    std::optional<QDateTime> _expiresAt;
    std::optional<QString> _serverName;
    std::optional<QString> _subscriptionUrl;
    std::optional<QString> _subscriptionId;
};

template <JsonWriter::TextWriter W> const Profile::JsonPieces& Profile::jsonPieces() {
    static const JsonPieces pieces = [] {
        JsonPieces plain = plainJsonPieces();
        const auto rewrite = [](QByteArray& piece) {
            QByteArray written(W::maxRawSize(piece.size()), Qt::Uninitialized);
            written.truncate(
                W::raw(written.data(), std::string_view(piece.constData(), size_t(piece.size()))) -
                written.constData());
            piece = written;
        };
        for (QByteArray& piece : plain.keys) {
            rewrite(piece);
        }
        for (QByteArray& piece : plain.protocols) {
            rewrite(piece);
        }
        return plain;
    }();
    return pieces;
}

template <JsonWriter::TextWriter W> qsizetype Profile::jsonRoom(QStringView expiresText) const {
    const auto& pieces = jsonPieces<W>();
    const auto& table = fields();
    qsizetype room = W::maxRawSize(1);
    for (size_t i = 0; i < table.size(); ++i) {
        room += pieces.keys[i].size();
        room += std::visit(
            [&](auto pointer) -> qsizetype {
                const auto& value = this->*pointer;
                using Value = std::remove_cvref_t<decltype(value)>;
                if constexpr (std::is_same_v<Value, QString>) {
                    return W::maxStringSize(value.size());
                } else if constexpr (std::is_same_v<Value, std::optional<QString>>) {
                    return value ? W::maxStringSize(value->size()) : W::maxRawSize(4);
                } else if constexpr (std::is_same_v<Value, std::optional<QDateTime>>) {
                    return value ? W::maxStringSize(expiresText.size()) : W::maxRawSize(4);
                } else if constexpr (std::is_same_v<Value, ProfileProtocol>) {
                    return pieces.protocols[size_t(value)].size();
                } else if constexpr (std::is_same_v<Value, int>) {
                    return W::maxRawSize(JsonWriter::maxIntegerSize);
                } else {
                    return W::maxRawSize(5);
                }
            },
            table[i].member);
    }
    return room;
}

template <JsonWriter::TextWriter W>
char* Profile::writeJson(char* d, QStringView expiresText) const {
    // Plain pointer writes into room made once: the list of a large subscription is written
    // on every change, and a library call per piece costs more than the piece.
    const auto& pieces = jsonPieces<W>();
    const auto& table = fields();
    const auto copy = [&d](const QByteArray& piece) {
        std::memcpy(d, piece.constData(), size_t(piece.size()));
        d += piece.size();
    };
    for (size_t i = 0; i < table.size(); ++i) {
        copy(pieces.keys[i]);
        std::visit(
            [&](auto pointer) {
                const auto& value = this->*pointer;
                using Value = std::remove_cvref_t<decltype(value)>;
                if constexpr (std::is_same_v<Value, QString>) {
                    d = W::string(d, value);
                } else if constexpr (std::is_same_v<Value, std::optional<QString>>) {
                    d = value ? W::string(d, *value) : W::template piece<"null">(d);
                } else if constexpr (std::is_same_v<Value, std::optional<QDateTime>>) {
                    d = value ? W::string(d, expiresText) : W::template piece<"null">(d);
                } else if constexpr (std::is_same_v<Value, ProfileProtocol>) {
                    copy(pieces.protocols[size_t(value)]);
                } else if constexpr (std::is_same_v<Value, int>) {
                    d = W::integer(d, value);
                } else {
                    d = value ? W::template piece<"true">(d) : W::template piece<"false">(d);
                }
            },
            table[i].member);
    }
    return W::template piece<"}">(d);
}
