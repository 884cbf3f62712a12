/*
 * Builds the account texts by looking up an English source text in the group's context and then
 * filling in the status, name, reason or place. The lookup comes first, so a translation may put
 * %1 wherever its grammar needs it, but must keep it.
 */
#include "l10n/messages/account_messages.h"

#include "l10n/message_source.h"

namespace {
// Part of each lookup's key together with the English text; changing either without the catalogue
// makes Russian fall back to English with a warning.
constexpr const char* context = "account";
}

// With status 503 the English text reads "Couldn't load keys (503)".
QString AccountMessages::accountKeysFailed(int status) const {
    return messages().text(context, "Couldn't load keys (%1)").arg(status);
}

QString AccountMessages::accountPlansFailed(int status) const {
    return messages().text(context, "Couldn't load plans (%1)").arg(status);
}

QString AccountMessages::accountLocationsFailed(int status) const {
    return messages().text(context, "Couldn't load locations (%1)").arg(status);
}

QString AccountMessages::accountPaymentFailed(int status) const {
    return messages().text(context, "Couldn't create payment (%1)").arg(status);
}

QString AccountMessages::accountPromoFailed(int status) const {
    return messages().text(context, "Promo code wasn't applied (%1)").arg(status);
}

QString AccountMessages::accountLocationChangeFailed(int status) const {
    return messages().text(context, "Couldn't change the country (%1)").arg(status);
}

QString AccountMessages::accountLinkFailed(int status) const {
    return messages().text(context, "Couldn't get the account link (%1)").arg(status);
}

QString AccountMessages::accountSignInFailedStatus(int status) const {
    return messages().text(context, "Sign-in failed (%1)").arg(status);
}

QString AccountMessages::accountSignInTimedOut() const {
    // The 10 minutes are fixed words in the text, so another waiting time needs a new source text
    // and translation.
    return messages().text(context,
                           "Sign-in wasn't confirmed within 10 minutes – tap “Sign in” again");
}

// Names and error texts go in with a single arg(), so a "%" inside them is kept as it is.
QString AccountMessages::accountSignedInAs(const QString& name) const {
    return messages().text(context, "Signed in as %1").arg(name);
}

// A separate catalogue entry from "Sign-in failed (%1)", which takes a number.
QString AccountMessages::accountSignInFailed(const QString& reason) const {
    return messages().text(context, "Sign-in failed: %1").arg(reason);
}

QString AccountMessages::accountKeyCountry(const QString& place) const {
    return messages().text(context, "Key country: %1").arg(place);
}

QString AccountMessages::paymentMethodSbp() const {
    return messages().text(context, "SBP");
}

QString AccountMessages::paymentMethodCard() const {
    return messages().text(context, "Bank card");
}
