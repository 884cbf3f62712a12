#pragma once
// Messages of the interface: Subscriptions and their fetching.

#include <QString>

class MessageSource;

class SubscriptionsMessages {
public:
    virtual ~SubscriptionsMessages() = default;

    // The title of a subscription whose provider named it nothing and whose URL has no host.
    QString subscriptionUntitled() const;
    // A fetched subscription of links (or Base64) from which no server could be built.
    QString importNoSupportedServers() const;
    // A fetched subscription in a format the app does not read; `format` is the shown label.
    QString importUnreadableFormat(const QString& format) const;
    // A subscription body larger than the limit (in whole mebibytes) the app loads.
    QString subscriptionTooLarge(qint64 limitMebibytes) const;
    // The shown forms of the body labels "пусто" and "неизвестный формат".
    QString subscriptionFormatEmpty() const;
    QString subscriptionFormatUnknown() const;

protected:
    virtual const MessageSource& messages() const = 0;
};
