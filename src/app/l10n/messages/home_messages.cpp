#include "l10n/messages/home_messages.h"

#include "l10n/message_source.h"

namespace {
constexpr const char* context = "home";
}

QString HomeMessages::homeChooseServerOnTheRight() const {
    return messages().text(context, "Choose a server from the list on the right");
}

// Error texts go in with a single arg(), so a "%" inside them is kept as it is.
QString HomeMessages::homeDisconnectError(const QString& error) const {
    return messages().text(context, "Disconnect error: %1").arg(error);
}

QString HomeMessages::homeConnectionError(const QString& error) const {
    return messages().text(context, "Connection error: %1").arg(error);
}

QString HomeMessages::homeTunnelStopped(const QString& error) const {
    return messages().text(context, "Tunnel stopped: %1").arg(error);
}
