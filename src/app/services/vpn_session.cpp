/*
 * Turns a session's servers, selection and routing into the core's configuration, as text or as
 * UTF-8 bytes. Both forms go through buildPinned, which builds the tree with buildSessionConfig,
 * passes its outbounds through XrayOutbound::pinAddresses and returns it for writing out. The
 * overloads without a tun take it from CorePlatform first. Calling buildSessionConfig directly
 * gives the tree without the pinning step.
 */
#include "services/vpn_session.h"

#include "platform/core_platform.h"
#include "services/xray/xray_config_builder.h"
#include "services/xray/xray_outbound.h"

VpnSession::VpnSession(QList<Profile> profiles, std::optional<QString> selectedId,
                       std::optional<RoutingProfile> routingProfile, RoutingSettings routing,
                       std::shared_ptr<const VpnSession> mobile)
    : _mobile(std::move(mobile)), _profiles(std::move(profiles)),
      _selectedId(std::move(selectedId)), _routingProfile(std::move(routingProfile)),
      _routing(std::move(routing)) {}

// Order and duplicates drop out, so VpnService::adoptSession accepts a session that lists the
// running servers in another order.
QSet<QString> VpnSession::tags() const {
    QSet<QString> tags;
    tags.reserve(_profiles.size());
    for (const Profile& profile : _profiles) {
        tags.insert(profile.id());
    }
    return tags;
}

// The outer optional says whether to change the selection, the inner one what to: an engaged outer
// with an empty inner clears it to automatic. A bare std::nullopt is the outer one and keeps the
// old selection.
VpnSession VpnSession::copyWith(std::optional<std::optional<QString>> selectedId) const {
    VpnSession copy = *this;
    if (selectedId) {
        copy._selectedId = std::move(*selectedId);
    }
    return copy;
}

namespace {

// The pinned tree of a session's configuration.
QCoro::Task<XrayConfig> buildPinned(VpnSession session, XrayTun tun, XrayEngineSetup setup) {
    XrayConfig config = buildSessionConfig(session, std::move(tun), std::move(setup));
    // Results and arguments are named, never temporaries inside the co_await: GCC 12 destroys
    // such temporaries twice.
    const JsonTree::Id outbounds = config.outbounds;
    // The tree is moved out of config during this wait, so config is not usable as a whole until
    // the next line puts the result back.
    JsonTree pinned = co_await XrayOutbound::pinAddresses(std::move(config.tree), outbounds);
    config.tree = std::move(pinned);
    co_return config;
}

} // namespace

QCoro::Task<QString> buildSessionConfigJson(VpnSession session) {
    XrayTun tun = CorePlatform::tunSettings();
    QString text = co_await buildSessionConfigJson(std::move(session), std::move(tun));
    co_return text;
}

XrayConfig buildSessionConfig(const VpnSession& session, XrayTun tun, XrayEngineSetup setup) {
    XrayConfigBuilder builder(session.routingProfile(), session.selectedId(), session.profiles(),
                              session.routing(), std::move(tun), std::move(setup));
    return builder.buildTree();
}

QCoro::Task<QString> buildSessionConfigJson(VpnSession session, XrayTun tun) {
    // A configuration on its own, for showing and checking: no engine's parts in it.
    XrayEngineSetup none;
    const XrayConfig config =
        co_await buildPinned(std::move(session), std::move(tun), std::move(none));
    co_return XrayConfigBuilder::toText(config);
}

// VpnService passes the setup from prepareConfig here, then hands the same setup to the engine
// with the resulting bytes.
QCoro::Task<QByteArray> buildSessionConfigUtf8(VpnSession session, XrayEngineSetup setup) {
    XrayTun tun = CorePlatform::tunSettings();
    QByteArray utf8 =
        co_await buildSessionConfigUtf8(std::move(session), std::move(tun), std::move(setup));
    co_return utf8;
}

QCoro::Task<QByteArray> buildSessionConfigUtf8(VpnSession session, XrayTun tun,
                                               XrayEngineSetup setup) {
    const XrayConfig config =
        co_await buildPinned(std::move(session), std::move(tun), std::move(setup));
    co_return XrayConfigBuilder::toUtf8(config);
}
