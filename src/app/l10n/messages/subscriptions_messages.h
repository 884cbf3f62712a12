#pragma once
// Messages of the interface: Subscriptions and their fetching.

#include <QString>

class MessageSource;

class SubscriptionsMessages {
public:
    virtual ~SubscriptionsMessages() = default;

protected:
    virtual const MessageSource& messages() const = 0;
};
