#pragma once
// The body of a vmess link: Base64 of one JSON object whose top-level members describe the
// server. The profile reader and the core's outbound both read it here, so what one takes
// for a server's address, port or id the other takes too.

#include "utils/json.h"

#include <QString>
#include <QStringView>

#include <optional>

class VmessBody {
public:
    // The body of a link that starts with "vmess://": its Base64 decoded as
    // ProfileFactory::decodeFlexible decodes it, parsed as one JSON object. Nothing when it is
    // not one.
    static std::optional<VmessBody> fromLink(QStringView link);
    // Text already decoded from the Base64, parsed as one JSON object.
    static std::optional<VmessBody> parse(const QString& text);

    // A top-level member in its text form: a string as it is, any other value as the JSON
    // library writes it (numbers in decimal, true and false as words); nothing when it is
    // absent or null. A member written twice counts with its last value.
    std::optional<QString> find(const char* key) const;
    // The same with "" for nothing.
    QString text(const char* key) const { return find(key).value_or(QString()); }
    // A top-level member that is a string, a number or a boolean in its text form, as for
    // find; "" for anything else. The outbound takes no list or object for an address or id.
    QString scalarText(const char* key) const;

private:
    explicit VmessBody(Json object) : _object(std::move(object)) {}

    Json _object;
};
