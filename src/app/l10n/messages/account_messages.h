#pragma once
// Messages of the account: the service's fallback failures, sign-in results, payment methods.

#include <QString>

class MessageSource;

class AccountMessages {
public:
    virtual ~AccountMessages() = default;

    // Fallback failures of the account service, each ending in the HTTP status.
    QString accountKeysFailed(int status) const;
    QString accountPlansFailed(int status) const;
    QString accountLocationsFailed(int status) const;
    QString accountPaymentFailed(int status) const;
    QString accountPromoFailed(int status) const;
    QString accountLocationChangeFailed(int status) const;
    QString accountLinkFailed(int status) const;
    QString accountSignInFailedStatus(int status) const;

    // The desktop sign-in was not confirmed in the browser in time.
    QString accountSignInTimedOut() const;
    QString accountSignedInAs(const QString& name) const;
    // The sign-in broke off; `reason` is the failure's text.
    QString accountSignInFailed(const QString& reason) const;

    // A key was moved to another country; `place` is the location's name.
    QString accountKeyCountry(const QString& place) const;

    QString paymentMethodSbp() const;
    QString paymentMethodCard() const;

protected:
    virtual const MessageSource& messages() const = 0;
};
