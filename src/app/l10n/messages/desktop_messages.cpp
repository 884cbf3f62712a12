/*
 * Looks up the tray and sign-in link texts afresh on each call, so a caller gets them in the
 * language of the catalogue it asks and must ask again after a language change.
 */
#include "l10n/messages/desktop_messages.h"

#include "l10n/message_source.h"

namespace {
constexpr const char* context = "desktop";
}

QString DesktopMessages::trayTooltipConnected() const {
    // The dash is part of the lookup key, so changing it here alone would lose the translation and
    // show the English text.
    return messages().text(context, "Teko VPN – connected");
}

QString DesktopMessages::trayTooltipConnecting() const {
    return messages().text(context, "Teko VPN – connecting…");
}

QString DesktopMessages::trayTooltipDisconnected() const {
    return messages().text(context, "Teko VPN – disconnected");
}

QString DesktopMessages::trayOpen() const {
    return messages().text(context, "Open Teko VPN");
}

QString DesktopMessages::trayConnect() const {
    // Looked up under this file's context, so the same word in another context can be translated
    // differently.
    return messages().text(context, "Connect");
}

QString DesktopMessages::trayDisconnect() const {
    return messages().text(context, "Disconnect");
}

QString DesktopMessages::trayQuit() const {
    return messages().text(context, "Quit");
}

// The name goes in with a single arg(), so a "%" inside it is kept as it is.
QString DesktopMessages::linkAlreadySignedIn(const QString& name) const {
    return messages().text(context, "You're already signed in as %1").arg(name);
}

QString DesktopMessages::linkDefaultUserName() const {
    return messages().text(context, "user");
}
