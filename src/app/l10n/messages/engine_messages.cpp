/*
 * Builds the texts shown when the engine fails to start. Each method asks messages(), which the
 * derived class supplies, for its text under one shared context, then fills the numbered
 * placeholders. Nothing is stored between calls.
 */
#include "l10n/messages/engine_messages.h"

#include "l10n/message_source.h"

namespace {
constexpr const char* context = "engine";
}

QString EngineMessages::engineCoreNotFound(const QString& executable) const {
    return messages().text(context, "%1 not found. Reinstall Teko VPN.").arg(executable);
}

QString EngineMessages::engineLibraryNotFound(const QString& library,
                                              const QString& executable) const {
    // Both names go in with one arg() call: chained calls would also replace a "%2" inside the
    // library name, so "a%2.dll" would come out altered.
    return messages()
        .text(context, "%1 not found next to %2. Reinstall Teko VPN.")
        .arg(library, executable);
}

QString EngineMessages::coreStartFailed(const QString& file, const QString& reason) const {
    // One pass, so a "%" in the system's reason stays as it is.
    return messages().text(context, "Couldn't start %1: %2").arg(file, reason);
}

QString EngineMessages::engineTunnelTimeout(qint64 seconds) const {
    return messages().text(context, "Xray didn't bring up the tunnel within %1 s.").arg(seconds);
}

QString EngineMessages::engineExitedOnStartup() const {
    return messages().text(context, "Xray exited on startup.");
}

QString EngineMessages::xrayExitCode(int code) const {
    // A negative code keeps its sign: -1 reads "Xray exited with code -1."
    return messages().text(context, "Xray exited with code %1.").arg(code);
}

QString EngineMessages::engineAdminHint() const {
    return messages().text(context, "Make sure Teko VPN is running as administrator.");
}
