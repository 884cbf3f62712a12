#pragma once
// Turns one server share link into the core's outbound object, and, once a whole
// configuration is built, pins the server domains of Reality and Hysteria outbounds to IPv4
// addresses (their TLS server name keeps the domain). The links are read again here, straight
// into the core's format; the parsed Profile fields are not used.

#include "platform/name_resolver.h"
#include "services/xray/xray_link_query.h"
#include "utils/json.h"
#include "utils/json_tree.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVarLengthArray>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A server domain that pinning looks up, with the address values it rewrites.
struct XrayPinGroup {
    QString domain;
    std::vector<JsonTree::Id> addresses;
};

class XrayOutbound {
public:
    static constexpr std::chrono::milliseconds lookupLimit{3000};

    // The outbound for a link, tagged `tag`; nothing for a scheme the core has no outbound
    // for (tuic, anything unknown) and for a vmess or Shadowsocks link that cannot be read.
    // Throws Failure for a vless, trojan or Hysteria 2 link that is no valid URL, and for a
    // percent escape that does not decode.
    static std::optional<Json> fromLink(const QString& link, const QString& tag);
    // The same outbound written into `tree`, where a whole configuration is built; the value
    // is not placed in any container yet. Nothing is left in the tree when there is no
    // outbound or the link throws.
    static std::optional<JsonTree::Id> fromLink(JsonTree& tree, QStringView link, QStringView tag);

    // The Hysteria 2 obfuscation mask: the "fm" JSON object, else a Salamander entry built
    // from "obfs" and "obfs-password"; nothing when neither applies.
    static std::optional<Json> finalmaskFromLink(const XrayLinkQuery& query);

    // Replaces the server domain of every Reality (vless, trojan) and Hysteria outbound by
    // the first IPv4 address `resolver` gives for it: one concurrent lookup per distinct
    // domain, each cut off after `limit`. Failures are logged and keep the domain; never
    // throws. Takes the outbound list and answers it rewritten.
    static QCoro::Task<Json> pinAddresses(Json outbounds,
                                          NameResolver& resolver = NameResolver::system(),
                                          std::chrono::milliseconds limit = lookupLimit);
    // The same on the outbound list `outbounds` of a tree.
    static QCoro::Task<JsonTree> pinAddresses(JsonTree tree, JsonTree::Id outbounds,
                                              NameResolver& resolver = NameResolver::system(),
                                              std::chrono::milliseconds limit = lookupLimit);
    // What pinning would look up there: the domains in the order they first appear. Addresses
    // that already are IP literals are not looked up.
    static std::vector<XrayPinGroup> pinGroups(const JsonTree& tree, JsonTree::Id outbounds);

    // "1" and "true" exactly; anything else, or nothing, is false.
    static bool truthy(std::optional<QStringView> value);
};
