/*
 * Counted texts whose wording depends on the number: counted() picks the plural form by the
 * catalogue's language and puts the count in place of %n, so callers pass the bare number.
 */
#include "l10n/messages/common_messages.h"

#include "l10n/message_source.h"

namespace {
constexpr const char* context = "common";
}

QString CommonMessages::purchaseDays(qint64 n) const {
    // In Russian 21 takes the form "one", 3 takes "few" and 11 takes "many"; in English only 1 and
    // -1 take "one".
    return messages().counted(context, "%n day(s)", n);
}

QString CommonMessages::importSubscriptionAdded(qint64 n, const QString& name) const {
    // The name goes in last and in one pass, so a "%" in it is kept as it is.
    return messages().counted(context, "Subscription “%1”: %n server(s)", n).arg(name);
}

QString CommonMessages::importSubscriptionUpdated(qint64 n) const {
    return messages().counted(context, "Subscription updated: %n server(s)", n);
}

QString CommonMessages::subscriptionServers(qint64 n) const {
    return messages().counted(context, "Subscription · %n server(s)", n);
}

QString CommonMessages::fmtInMinutes(qint64 n) const {
    return messages().counted(context, "in %n minute(s)", n);
}

QString CommonMessages::fmtInHours(qint64 n) const {
    return messages().counted(context, "in %n hour(s)", n);
}

QString CommonMessages::fmtInDays(qint64 n) const {
    return messages().counted(context, "in %n day(s)", n);
}
