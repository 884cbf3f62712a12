/*
 * Builds the reasons for a failed update, each fetched from messages() under one context. They are
 * lower-case fragments without a final full stop, unlike full-sentence messages such as the
 * engine's.
 */
#include "l10n/messages/update_messages.h"

#include "l10n/message_source.h"

namespace {
constexpr const char* context = "update";
}

QString UpdateMessages::updateFileCorrupted() const {
    return messages().text(context, "the file was corrupted while downloading – please try again");
}

QString UpdateMessages::updateServerUnreachable() const {
    return messages().text(context, "can't reach the update server – check your internet "
                                    "connection and tap “Update” again");
}

QString UpdateMessages::updateDownloadHttp(int status) const {
    // The status goes in as plain digits: 404 gives "download: HTTP 404".
    return messages().text(context, "download: HTTP %1").arg(status);
}

QString UpdateMessages::updateInstallerNotStarted() const {
    return messages().text(context, "couldn't start the installer – please try again");
}

QString UpdateMessages::updateBadFileName() const {
    return messages().text(context, "the update has no valid file name");
}
