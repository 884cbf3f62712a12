#pragma once
// Messages of the connection screen: the short notes (snack bars) about connecting,
// disconnecting and the tunnel stopping.

#include <QString>

class MessageSource;

class HomeMessages {
public:
    virtual ~HomeMessages() = default;

    // The desktop's power button was activated with no usable server selected.
    QString homeChooseServerOnTheRight() const;
    // `error` is the failure's text form.
    QString homeDisconnectError(const QString& error) const;
    QString homeConnectionError(const QString& error) const;
    // The tunnel ended on its own while running.
    QString homeTunnelStopped(const QString& error) const;

protected:
    virtual const MessageSource& messages() const = 0;
};
