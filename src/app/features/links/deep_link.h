#pragma once
// What a link of the application's own schemes ("teko", and the older "fennvpn") or of the
// service's older connect pages asks for: a sign-in, an import of a text, or nothing. Pure:
// the caller supplies the legacy connect host (a setting).

#include <QString>

enum class DeepLinkKind { none, signIn, import };

struct DeepLinkAction {
    DeepLinkKind kind = DeepLinkKind::none;
    // The text to import (import only).
    QString text;
    // Why the link is ignored (none only), for the log.
    QString reason;
};

namespace DeepLink {

// The action a link asks for:
//  - "teko" or "fennvpn" with host "signin" (any query): sign in;
//  - "teko" or "fennvpn" with any other host: import the percent-decoded value of the query
//    parameter "url", when present and not empty;
//  - any other scheme whose host is `legacyConnectHost` and whose path has at least two
//    segments, the first "to": import the whole link as it stands;
//  - anything else: nothing.
// Schemes and hosts compare without regard to case; an empty legacy host matches nothing.
DeepLinkAction parse(const QString& link, const QString& legacyConnectHost);

} // namespace DeepLink
