#pragma once
// Build constants: the application version, the endpoints the program talks to and the
// fixed local ports. Every endpoint can be overridden at run time by an environment
// variable TEKO_<NAME> (documented in the README), which is how tests point the program at
// local servers.

#include <QString>

namespace BuildSettings {

inline constexpr const char* appVersion = "1.5.1";
inline constexpr int appBuildNumber = 13;
inline constexpr const char* appTitle = "Teko VPN";

// Local ports of the core (fixed: the core's configuration and the control tools use them).
inline constexpr int metricsPort = 10813;
inline constexpr int apiPort = 10815;
inline constexpr int probePortBase = 10900;

// Upper bounds on what one download may bring, far above anything real: they only keep a
// broken or hostile server from filling the memory or the disk. Crossing one fails the
// download at once.
// A subscription body (real ones range from a few kilobytes to a few megabytes).
inline constexpr qint64 subscriptionBodyLimit = 64LL * 1024 * 1024;
// One geo data file (the published ones are 10 to 25 MB).
inline constexpr qint64 geoFileLimit = 64LL * 1024 * 1024;
// The core's metrics document (kilobytes; more with many outbounds in the observatory).
inline constexpr qint64 metricsBodyLimit = 4LL * 1024 * 1024;
// The application's installer (tens of megabytes).
inline constexpr qint64 updateInstallerLimit = 1024LL * 1024 * 1024;

struct Endpoint {
    const char* name;         // the TEKO_<name> override
    const char* defaultValue; // the built-in value
};

// The service's HTTP API base URL.
inline constexpr Endpoint apiBase{"API_BASE", "https://api.tekovpn.app"};
// The account web console's base URL.
inline constexpr Endpoint consoleBase{"CONSOLE_BASE", "https://my.tekovpn.app"};
// The public install page.
inline constexpr Endpoint installPage{"INSTALL_PAGE", "https://tekovpn.app/download"};
// The connectivity-check URL used for delay tests through the core.
inline constexpr Endpoint connectivityCheck{"CONNECTIVITY_CHECK",
                                            "https://www.gstatic.com/generate_204"};
// The two geo data mirrors, tried in this order (the CDN copy of the release branch first,
// then the latest release's download address); a file name is appended.
inline constexpr Endpoint geoMirrorPrimary{
    "GEO_MIRROR_PRIMARY", "https://cdn.jsdelivr.net/gh/Loyalsoldier/v2ray-rules-dat@release/"};
inline constexpr Endpoint geoMirrorSecondary{
    "GEO_MIRROR_SECONDARY",
    "https://github.com/Loyalsoldier/v2ray-rules-dat/releases/latest/download/"};
// The host of the earlier generation's connect links.
inline constexpr Endpoint legacyConnectHost{"LEGACY_CONNECT_HOST", "connect.tekovpn.app"};

// Every endpoint above.
inline constexpr const Endpoint* endpoints[] = {
    &apiBase,          &consoleBase,        &installPage,      &connectivityCheck,
    &geoMirrorPrimary, &geoMirrorSecondary, &legacyConnectHost};

// Set (to anything) in the tests' environment, which points every endpoint at loopback.
inline constexpr const char* testEnvironmentVariable = "TEKO_TEST_ENVIRONMENT";

// The endpoint's value: the environment override when set and not empty, else the default.
// In a test environment a missing override is a fault in the test set-up, not a reason to
// reach the public service: it is logged and the process aborts.
QString value(const Endpoint& endpoint);

} // namespace BuildSettings
