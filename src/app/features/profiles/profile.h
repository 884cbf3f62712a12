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
#include <optional>
#include <string_view>
#include <variant>

namespace simdjson::dom {
class element;
}

enum class ProfileProtocol { vless, hysteria2, trojan, tuic, shadowsocks, vmess };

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
    // The same object written as compact JSON text (what dumping toJson gives), or that text
    // as it appears inside a JSON string literal. The stored list is written this way:
    // `expiresText` is the text of expiresAt, which the caller reuses across the profiles of
    // one subscription.
    void appendJson(QByteArray& out, QStringView expiresText,
                    JsonWriter::Nesting nesting = JsonWriter::Nesting::plain) const;
    // Reads one stored element; nothing when a key holds a value of the wrong JSON type.
    // `untitledName` stands in for a missing name; a missing or null key keeps the value a
    // new profile has (port 0, TLS on, vless). Of a repeated key the last value counts.
    static std::optional<Profile> fromJson(const Json& json, const QString& untitledName);

    friend bool operator==(const Profile&, const Profile&) = default;

private:
    template <JsonWriter::Nesting nesting>
    void writeJson(QByteArray& out, QStringView expiresText) const;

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
