/*
 * Builds the texts for subscriptions: a fallback title, fetch and format errors, and short format
 * labels. Each comes from messages() under one context.
 */
#include "l10n/messages/subscriptions_messages.h"

#include "l10n/message_source.h"

namespace {
constexpr const char* context = "subscriptions";
}

QString SubscriptionsMessages::subscriptionUntitled() const {
    return messages().text(context, "Subscription");
}

QString SubscriptionsMessages::importNoSupportedServers() const {
    return messages().text(context, "The subscription has no supported servers.");
}

QString SubscriptionsMessages::importUnreadableFormat(const QString& format) const {
    // The label lands in mid-sentence exactly as passed, so it must already be in display form:
    // "empty" gives "returned the subscription as empty".
    return messages()
        .text(context,
              "The server returned the subscription as %1 – the app can't read this format. "
              "See Settings → Logs for details.")
        .arg(format);
}

QString SubscriptionsMessages::subscriptionTooLarge(qint64 limitMebibytes) const {
    // The number is printed unconverted, so the caller must pass mebibytes, not bytes: 10 reads
    // "larger than 10 MiB".
    return messages()
        .text(context, "The subscription is larger than %1 MiB – the app doesn't load "
                       "subscriptions this large.")
        .arg(limitMebibytes);
}

QString SubscriptionsMessages::subscriptionFormatEmpty() const {
    return messages().text(context, "empty");
}

QString SubscriptionsMessages::subscriptionFormatUnknown() const {
    return messages().text(context, "unknown format");
}
