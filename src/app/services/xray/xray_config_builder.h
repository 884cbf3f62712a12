#pragma once
// The complete core configuration for one tunnel: an outbound per usable server, the fixed
// outbounds, the TUN inbound, one local probe inbound per server, DNS and routing rules from
// the user's routing settings and the routing profile, and, for two or more servers, the
// least-ping balancer with its observatory and the control API.

#include "features/profiles/profile.h"
#include "features/routing/routing_profile.h"
#include "features/routing/routing_settings.h"
#include "platform/core_platform.h"
#include "services/xray/xray_engine_setup.h"
#include "utils/json.h"
#include "utils/json_tree.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>

// The TUN inbound the core creates; the values come from the platform.
struct XrayTun : CorePlatform::TunSettings {
    XrayTun() = default;
    XrayTun(CorePlatform::TunSettings settings) : CorePlatform::TunSettings(std::move(settings)) {}

    // The "tun-in" inbound; the address lists appear only when they are not empty.
    Json inbound() const;
    JsonTree::Id inbound(JsonTree& tree) const;
};

// A built configuration: the tree and where its root and its outbound list are.
struct XrayConfig {
    JsonTree tree;
    JsonTree::Id root = JsonTree::none;
    JsonTree::Id outbounds = JsonTree::none;
};

class XrayConfigBuilder {
public:
    // A configuration as compact JSON in UTF-8, exactly as nlohmann's compact dump of its value
    // writes it (keys in their order, no blanks, non-ASCII characters as they are), several
    // times faster: the text of a large subscription is written at every start. The tree form
    // is what a session start writes; the library's value is taken for callers that hold one.
    static QByteArray toUtf8(const XrayConfig& config);
    static QByteArray toUtf8(const Json& config);
    // The same as text, for callers that show or compare it.
    static QString toText(const XrayConfig& config);
    static QString toText(const Json& config);

    static constexpr const char* tunInboundTag = "tun-in";
    static constexpr const char* probeTagPrefix = "probe-";
    static constexpr const char* directTag = "direct";
    static constexpr const char* blockTag = "block";
    static constexpr const char* dnsTag = "dns-out";
    static constexpr const char* balancerTag = "auto";
    static constexpr const char* apiTag = "api";

    // With an engine's setup the configuration is the one that engine writes: its log file in
    // the "log" section, and no geo entries while its data files are missing.
    XrayConfigBuilder(std::optional<RoutingProfile> routingProfile,
                      std::optional<QString> selectedId, QList<Profile> servers,
                      RoutingSettings routing, XrayTun tun, XrayEngineSetup setup = {});

    // The configuration. Servers that cannot be read or that the core has no outbound for are
    // logged and left out; throws StateError when none is left.
    XrayConfig buildTree();
    // The same as the library's value.
    Json build();

    // Where a rule sends its traffic: the one key naming an outbound or the balancer.
    struct RuleTarget {
        const char* key;
        QString tag;
    };

    // The tags (server ids) of the outbounds the last build made, in server order.
    const QStringList& builtTags() const { return _builtTags; }

    const QString& logLevel() const { return _logLevel; }
    int metricsPort() const { return _metricsPort; }
    int apiPort() const { return _apiPort; }

private:
    // Where proxied traffic goes: the balancer, or the one chosen outbound.
    RuleTarget _defaultTarget(bool balanced, const QString& fallbackTag) const;
    JsonTree::Id _dns(JsonTree& tree, const RoutingProfile* profile) const;
    JsonTree::Id _rules(JsonTree& tree, const RoutingProfile* profile,
                        const RuleTarget& defaultTarget) const;
    // A site entry as the core takes it, or nothing for blanks, comments and "ext:" entries.
    static std::optional<QString> _domainEntry(const QString& text);
    // Whether a rule or DNS entry stays: geo entries go while the data files are missing.
    bool _keeps(QStringView entry) const;
    // A list of those of the entries that stay; nothing when there were entries and none
    // stays (such a rule would match everything, or nothing).
    std::optional<JsonTree::Id> _entries(JsonTree& tree,
                                         std::initializer_list<const char*> items) const;

    QList<Profile> _servers;
    std::optional<QString> _selectedId;
    std::optional<RoutingProfile> _routingProfile;
    RoutingSettings _routing;
    QString _logLevel;
    XrayTun _tun;
    XrayEngineSetup _setup;
    int _metricsPort;
    int _apiPort;
    QStringList _builtTags;
};
