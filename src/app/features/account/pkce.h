#pragma once
// The proof key of the desktop sign-in: a random verifier kept on this device and the
// challenge derived from it, which goes to the web console in the browser.

#include <QString>

struct Pkce {
    QString verifier;
    QString challenge;

    // 24 bytes from the system's cryptographically secure generator, base64url without
    // padding (32 characters).
    static Pkce generate();
    // SHA-256 over the verifier's ASCII bytes, base64url without padding (43 characters).
    static QString challengeOf(const QString& verifier);
};
