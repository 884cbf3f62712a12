#pragma once
// Messages of the desktop integration: the tray icon's tooltip and menu, and what a sign-in
// link says when the account is already signed in.

#include <QString>

class MessageSource;

class DesktopMessages {
public:
    virtual ~DesktopMessages() = default;

    QString trayTooltipConnected() const;
    QString trayTooltipConnecting() const;
    QString trayTooltipDisconnected() const;
    QString trayOpen() const;
    QString trayConnect() const;
    QString trayDisconnect() const;
    QString trayQuit() const;
    // A sign-in link while signed in; `name` is the account's user name.
    QString linkAlreadySignedIn(const QString& name) const;
    // The user name shown when the account has none.
    QString linkDefaultUserName() const;

protected:
    virtual const MessageSource& messages() const = 0;
};
