#pragma once
// Reading a provider's response headers into SubscriptionMeta, and the small decoders the
// header forms that providers send need (Base64 markers, flags, file names, traffic info).
// Pure functions: text in, values out; nothing here throws.

#include "features/subscriptions/subscription.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace SubscriptionHeaders {

// Lower-cased, trimmed names and trimmed values; of two names that coincide after that,
// the later one wins.
NormalisedHeaders normalise(const HttpHeaders& headers);

// The value of a header when present and not empty.
std::optional<QString> read(const NormalisedHeaders& headers, const QString& name);

// Base64 as providers write it in headers: URL-safe or standard alphabet, whitespace and
// missing padding tolerated; the bytes must be UTF-8. Nothing when it is not decodable.
std::optional<QString> decodeBase64(const QString& value);

// A value that starts with "base64:" (any case) is replaced by the decoded rest; a value
// that does not decode is kept as given, marker included.
std::optional<QString> decodeBase64Marker(const std::optional<QString>& value);

// "true"/"1"/"yes" and "false"/"0"/"no" in any case; anything else (or absent) is `fallback`.
bool flag(const std::optional<QString>& value, bool fallback);

// The file name of a "content-disposition" value: the UTF-8 extended parameter when it
// decodes, else the plain parameter.
std::optional<QString> contentDispositionFileName(const QString& value);

// The pieces of "subscription-userinfo" ("upload=1; download=2; total=3; expire=4").
struct UserInfo {
    std::optional<QDateTime> expiresAt; // local time
    std::optional<qint64> uploadBytes;
    std::optional<qint64> downloadBytes;
    std::optional<qint64> totalBytes;
    // An "expire" so far from 1970 that no date can hold it (the value as sent).
    std::optional<QString> unrepresentableExpire;
};
UserInfo parseUserInfo(const QString& value);

// The metadata, and what made the headers unreadable when something did. Fetching fails on
// a problem; SubscriptionMeta::fromHeaders keeps the metadata without the bad value.
struct Reading {
    SubscriptionMeta meta;
    std::optional<QString> problem;
};
Reading readChecked(const HttpHeaders& headers);

} // namespace SubscriptionHeaders
