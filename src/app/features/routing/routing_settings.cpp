/*
 * Converts the routing switches to and from their stored JSON and derives changed copies. Two name
 * tables serve both directions, so a written enumerator reads back as the same one. Reading treats
 * faults in two ways: an unusable enumerator quietly becomes its default, while a switch, app list
 * or text of the wrong type throws Failure and no settings result. Objects are not changed in
 * place here; copyWith returns a new one.
 */
#include "features/routing/routing_settings.h"

#include "utils/errors.h"

#include <array>
#include <utility>

namespace {

// These names are the stored form, so renaming one makes existing records fall back to the
// default. A new enumerator needs a row here and a larger array size.
constexpr std::array<std::pair<RoutingMode, const char*>, 2> routingModeNames{{
    {RoutingMode::subscription, "subscription"},
    {RoutingMode::ruDirect, "ruDirect"},
}};

constexpr std::array<std::pair<AppSplitMode, const char*>, 3> appSplitModeNames{{
    {AppSplitMode::all, "all"},
    {AppSplitMode::bypass, "bypass"},
    {AppSplitMode::only, "only"},
}};

// A value without a row gives an empty string, which readEnum later turns into its fallback.
template <typename Enum, size_t N>
QString nameOf(const std::array<std::pair<Enum, const char*>, N>& names, Enum value) {
    for (const auto& [candidate, name] : names) {
        if (candidate == value) {
            return QString::fromLatin1(name);
        }
    }
    return {};
}

// Compares exactly, case included: "rudirect" does not match "ruDirect".
template <typename Enum, size_t N>
std::optional<Enum> valueOf(const std::array<std::pair<Enum, const char*>, N>& names,
                            const QString& text) {
    for (const auto& [value, name] : names) {
        if (text == QLatin1String(name)) {
            return value;
        }
    }
    return std::nullopt;
}

// Declared noreturn, so callers can go on after the check as if the type were right.
[[noreturn]] void wrongType(const char* key) {
    throw Failure(QStringLiteral("routing_settings: \"%1\" has the wrong type")
                      .arg(QString::fromLatin1(key)));
}

// The key's value, or nullptr when the key is missing or null (both mean "use the default").
const Json* present(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return nullptr;
    }
    // Points into `object`, so the caller must keep that alive while using the result.
    return &*it;
}

// An enumerator stored under `key`; anything that is not one of the names gives `fallback`.
template <typename Enum, size_t N>
Enum readEnum(const Json& object, const char* key,
              const std::array<std::pair<Enum, const char*>, N>& names, Enum fallback) {
    const Json* value = present(object, key);
    // A wrong JSON type is tolerated here, unlike in the readers below: "mode": 5 gives the
    // fallback just as "mode": "other" does.
    if (!value || !value->is_string()) {
        return fallback;
    }
    return valueOf(names, value->get<QString>()).value_or(fallback);
}

// Takes only real booleans. A missing or null key gives the fallback, but 1 or "true" throws.
bool readSwitch(const Json& object, const char* key, bool fallback) {
    const Json* value = present(object, key);
    if (!value) {
        return fallback;
    }
    if (!value->is_boolean()) {
        wrongType(key);
    }
    return value->get<bool>();
}

// Strict about the list itself and lenient about its elements: a plain string throws, while ["a",
// "", 5] reads as just "a".
QStringList readApps(const Json& object) {
    const Json* value = present(object, "apps");
    if (!value) {
        return {};
    }
    if (!value->is_array()) {
        wrongType("apps");
    }
    QStringList apps;
    for (const Json& element : *value) {
        // The type test must come first, as get_ref throws when the element is not a string.
        if (element.is_string() && !element.get_ref<const std::string&>().empty()) {
            apps.append(element.get<QString>());
        }
    }
    return apps;
}

// Missing and null both read as empty text, which is also the member's default.
QString readText(const Json& object, const char* key) {
    const Json* value = present(object, key);
    if (!value) {
        return {};
    }
    if (!value->is_string()) {
        wrongType(key);
    }
    return value->get<QString>();
}

} // namespace

QString routingModeName(RoutingMode mode) {
    return nameOf(routingModeNames, mode);
}

std::optional<RoutingMode> routingModeFromName(const QString& name) {
    return valueOf(routingModeNames, name);
}

QString appSplitModeName(AppSplitMode mode) {
    return nameOf(appSplitModeNames, mode);
}

std::optional<AppSplitMode> appSplitModeFromName(const QString& name) {
    return valueOf(appSplitModeNames, name);
}

RoutingSettings::RoutingSettings(RoutingMode mode, bool bypassLan, bool blockAds, bool blockQuic,
                                 AppSplitMode appMode, QStringList apps, QString mobileProfileId)
    : _mode(mode), _bypassLan(bypassLan), _blockAds(blockAds), _blockQuic(blockQuic),
      _appMode(appMode), _apps(std::move(apps)), _mobileProfileId(std::move(mobileProfileId)) {}

// Leaves the stored mode alone: "bypass" with no apps acts as `all` here, while appMode() and
// toJson still give `bypass`, which takes effect once the list has an app.
AppSplitMode RoutingSettings::effectiveAppMode() const {
    if (_appMode != AppSplitMode::all && _apps.isEmpty()) {
        return AppSplitMode::all;
    }
    return _appMode;
}

// An absent argument keeps the current value. An explicit false is a present one and is taken
// over, which is why the parameters are optionals and not plain bools.
RoutingSettings RoutingSettings::copyWith(std::optional<RoutingMode> mode,
                                          std::optional<bool> bypassLan,
                                          std::optional<bool> blockAds,
                                          std::optional<bool> blockQuic) const {
    return RoutingSettings(mode.value_or(_mode), bypassLan.value_or(_bypassLan),
                           blockAds.value_or(_blockAds), blockQuic.value_or(_blockQuic), _appMode,
                           _apps, _mobileProfileId);
}

Json RoutingSettings::toJson() const {
    // Starts as an array so that an empty app list is written as [] and not as null.
    Json apps = Json::array();
    for (const QString& app : _apps) {
        apps.push_back(app);
    }
    Json json = Json::object();
    json["mode"] = routingModeName(_mode);
    json["bypassLan"] = _bypassLan;
    json["blockAds"] = _blockAds;
    json["blockQuic"] = _blockQuic;
    // Writes the mode as chosen, not the effective one, so saving with an empty app list does not
    // lose the choice.
    json["appMode"] = appSplitModeName(_appMode);
    json["apps"] = std::move(apps);
    json["mobileProfileId"] = _mobileProfileId;
    return json;
}

// The fallbacks repeat the member defaults of the class; keep the two in step, so that an empty
// object reads as a default-constructed RoutingSettings. When several keys have the wrong type,
// which one the Failure names is not fixed, because C++ leaves the order of argument evaluation
// open.
RoutingSettings RoutingSettings::fromJson(const Json& json) {
    if (!json.is_object()) {
        throw Failure(QStringLiteral("routing_settings: not a JSON object"));
    }
    return RoutingSettings(readEnum(json, "mode", routingModeNames, RoutingMode::subscription),
                           readSwitch(json, "bypassLan", true), readSwitch(json, "blockAds", false),
                           readSwitch(json, "blockQuic", false),
                           readEnum(json, "appMode", appSplitModeNames, AppSplitMode::all),
                           readApps(json), readText(json, "mobileProfileId"));
}

// Hashes the same seven fields that operator== compares, so equal settings get equal hashes. A
// field added to the class belongs here too, or settings differing only in it will collide. The
// order of the apps counts in both.
size_t qHash(const RoutingSettings& settings, size_t seed) noexcept {
    return qHashMulti(seed, int(settings.mode()), settings.bypassLan(), settings.blockAds(),
                      settings.blockQuic(), int(settings.appMode()), settings.apps(),
                      settings.mobileProfileId());
}
