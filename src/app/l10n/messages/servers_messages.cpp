#include "l10n/messages/servers_messages.h"

#include "l10n/message_source.h"

namespace {
constexpr const char* context = "servers";
}

QString ServersMessages::profileUntitled() const {
    return messages().text(context, "Untitled");
}

QString ServersMessages::profileNewName() const {
    return messages().text(context, "New profile");
}
