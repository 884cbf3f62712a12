/*
 * A base class that holds no texts or locale itself: the derived class supplies the catalogue
 * through messages(), and the 64-bit count passed in selects the plural form.
 */
#pragma once
// Counted messages shared across the interface (days, servers, relative times).

#include <QString>

class MessageSource;

class CommonMessages {
public:
    virtual ~CommonMessages() = default;

    QString purchaseDays(qint64 n) const;
    QString importSubscriptionAdded(qint64 n, const QString& name) const;
    QString importSubscriptionUpdated(qint64 n) const;
    QString subscriptionServers(qint64 n) const;
    QString fmtInMinutes(qint64 n) const;
    QString fmtInHours(qint64 n) const;
    QString fmtInDays(qint64 n) const;

protected:
    virtual const MessageSource& messages() const = 0;
};
