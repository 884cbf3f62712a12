/*
 * Builds the notes about key imports, saving and automatic server switching. Each call fetches its
 * text from messages() under one context and inserts the caller's values.
 */
#include "l10n/messages/state_messages.h"

#include "l10n/message_source.h"

namespace {
constexpr const char* context = "state";
}

QString StateMessages::importUnsupportedKey() const {
    return messages().text(context, "Unsupported key format.");
}

QString StateMessages::importUnrecognizedKey() const {
    return messages().text(context, "Couldn't recognize the key.");
}

// Names and error texts go in with a single arg(), so a "%" inside them is kept as it is.
QString StateMessages::importAddedOne(const QString& name) const {
    return messages().text(context, "Added: %1").arg(name);
}

QString StateMessages::importAddedMany(qint64 count) const {
    // The number follows a colon, so one wording fits any count: 3 gives "Servers added: 3".
    return messages().text(context, "Servers added: %1").arg(count);
}

QString StateMessages::importSubscriptionLoadError(const QString& error) const {
    return messages().text(context, "Failed to load subscription: %1").arg(error);
}

QString StateMessages::saveFailed(const QString& reason) const {
    return messages().text(context, "Couldn't save the settings: %1").arg(reason);
}

QString StateMessages::autoSwitched(const QString& oldName, const QString& newName) const {
    // The order matters: %1 is the server left, %2 the one now used. One arg() call keeps a "%2"
    // inside the old name from being replaced.
    return messages()
        .text(context, "“%1” isn’t responding – switched to “%2”")
        .arg(oldName, newName);
}
