/*
 * Turns a provider's raw response headers into SubscriptionMeta. readChecked normalises the list
 * once into a lower-case lookup table and passes that table to the title, banner and per-app proxy
 * readers, which rely on that form for their exact-name lookups. Values then go through the
 * decoders for Base64 markers, flags, file names and traffic info. Input that cannot be used falls
 * back to a default, an absent field or the text as sent; only an expiry beyond the date range is
 * also reported, through Reading::problem, which SubscriptionMeta::fromHeaders drops.
 */
#include "features/subscriptions/subscription_headers.h"

#include "utils/hex_digits.h"
#include "utils/utf8.h"

#include <QByteArray>
#include <QRegularExpression>

#include <map>

namespace SubscriptionHeaders {

namespace {

// An "expire" beyond this many seconds from 1970 (8.64e15 ms) is not a date any more.
constexpr qint64 maxExpireSeconds = 8'640'000'000'000LL;

// Base 10 is fixed, so "010" is 10 and "0x10" is refused. Empty text and numbers beyond 64 bits
// give nothing rather than 0, which lets callers tell a bad value from a real zero.
std::optional<qint64> parseInteger(const QString& text) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Percent-decoding that fails on a stray "%" and on bytes that are not UTF-8.
std::optional<QString> percentDecode(const QString& text) {
    // Bytes are collected first and decoded together at the end because one character may span
    // several escapes: "%D0%9F" is two bytes but a single letter.
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype percent = text.indexOf(QLatin1Char('%'), i);
        if (percent < 0) {
            percent = text.size();
        }
        // The literal run before the next "%" is copied as UTF-8, so unescaped non-ASCII text
        // mixes correctly with escaped bytes.
        bytes += text.mid(i, percent - i).toUtf8();
        if (percent == text.size()) {
            break;
        }
        // Both digits must exist before they are read: in "a%4" the "%" is at 1 and the size is 3,
        // so 1 + 2 >= 3 refuses it.
        if (percent + 2 >= text.size()) {
            return std::nullopt;
        }
        const int high = hexValue(text.at(percent + 1));
        const int low = hexValue(text.at(percent + 2));
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes.append(char(high * 16 + low));
        i = percent + 3;
    }
    return Utf8::decodeStrict(bytes, Utf8::InitialBom::kept);
}

// Unlike read, this keeps a header that is present but empty as an empty string. The banner and
// per-app proxy readers use it and so see the difference between empty and absent.
std::optional<QString> valueOf(const NormalisedHeaders& headers, const QString& name) {
    const auto it = headers.constFind(name);
    return it == headers.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

// The first non-empty source wins, with the download's file name as the last resort.
std::optional<QString> title(const NormalisedHeaders& headers) {
    if (auto value = read(headers, QStringLiteral("profile-title"))) {
        return value;
    }
    if (auto value = read(headers, QStringLiteral("profile-title-b64"))) {
        // The marker is added so that the decodeBase64Marker call in readChecked decodes this form
        // as well. If decoding fails, the title keeps the added "base64:" prefix.
        return QStringLiteral("base64:") + *value;
    }
    if (auto value = read(headers, QStringLiteral("subscription-name"))) {
        return value;
    }
    if (auto value = read(headers, QStringLiteral("content-disposition"))) {
        return contentDispositionFileName(*value);
    }
    return std::nullopt;
}

} // namespace

NormalisedHeaders normalise(const HttpHeaders& headers) {
    NormalisedHeaders result;
    result.reserve(headers.size());
    for (const auto& [name, value] : headers) {
        // insert replaces an existing entry, which is what makes the later of two coinciding names
        // win; arrival order therefore matters here.
        result.insert(name.trimmed().toLower(), value.trimmed());
    }
    return result;
}

std::optional<QString> read(const NormalisedHeaders& headers, const QString& name) {
    auto value = valueOf(headers, name);
    if (!value || value->isEmpty()) {
        return std::nullopt;
    }
    return value;
}

// Filters the text into a plain standard-alphabet buffer, pads it, then lets Qt decode strictly.
// For example "YWI" becomes "YWI=" and decodes to "ab". The buffer has three spare bytes because
// each input character writes at most one byte and padding adds at most three.
std::optional<QString> decodeBase64(const QString& value) {
    // Written through a pointer: appending one character at a time cost more than decoding.
    QByteArray data(value.size() + 3, Qt::Uninitialized);
    char* out = data.data();
    qsizetype length = 0;
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            // The ASCII blanks QChar::isSpace knows: tab to carriage return, and space.
            if (u == u' ' || (u >= u'\t' && u <= u'\r')) {
                continue;
            }
            // Mapping the two URL-safe characters onto the standard ones lets a single decoder
            // accept both alphabets, even mixed. Other ASCII characters pass through here and are
            // refused by the decoder.
            out[length++] = u == u'-' ? '+' : u == u'_' ? '/' : char(u);
            continue;
        }
        if (!c.isSpace()) {
            return std::nullopt; // not in any Base64 alphabet
        }
    }
    // Blank input counts as undecodable, so a bare "base64:" is kept as text by
    // decodeBase64Marker.
    if (length == 0) {
        return std::nullopt;
    }
    // Strict decoding refuses a length that is not a multiple of four, so the missing padding has
    // to be restored first.
    while (length % 4 != 0) {
        out[length++] = '=';
    }
    data.truncate(length);
    const auto decoded = QByteArray::fromBase64Encoding(
        data, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok) {
        return std::nullopt;
    }
    return Utf8::decodeStrict(decoded.decoded, Utf8::InitialBom::kept);
}

std::optional<QString> decodeBase64Marker(const std::optional<QString>& value) {
    if (!value || !value->startsWith(QLatin1String("base64:"), Qt::CaseInsensitive)) {
        return value;
    }
    // 7 is the length of "base64:". The trim allows a space after the marker, as in "base64:
    // YWI=".
    if (auto decoded = decodeBase64(value->mid(7).trimmed())) {
        return decoded;
    }
    return value;
}

bool flag(const std::optional<QString>& value, bool fallback) {
    if (!value) {
        return fallback;
    }
    const QString word = value->toLower();
    if (word == QLatin1String("true") || word == QLatin1String("1") ||
        word == QLatin1String("yes")) {
        return true;
    }
    if (word == QLatin1String("false") || word == QLatin1String("0") ||
        word == QLatin1String("no")) {
        return false;
    }
    return fallback;
}

// The two patterns cannot be confused: in the extended form a "*" stands between "filename" and
// "=", so the plain pattern does not match it. When the extended name has a broken escape or is
// not UTF-8, the plain parameter is still tried.
std::optional<QString> contentDispositionFileName(const QString& value) {
    static const QRegularExpression extended(
        QStringLiteral("filename\\*=(?:UTF-8|utf-8)''([^;]+)"));
    static const QRegularExpression plain(QStringLiteral("filename=\"?([^\";]+)\"?"));
    if (const auto match = extended.match(value); match.hasMatch()) {
        if (auto name = percentDecode(match.captured(1).trimmed())) {
            return name;
        }
    }
    if (const auto match = plain.match(value); match.hasMatch()) {
        return match.captured(1).trimmed();
    }
    return std::nullopt;
}

// Splits on ";" and then on "=", ignoring pieces without exactly one "=" or without an integer
// value. In "upload=5; upload=x" the second piece is skipped, so 5 stays.
UserInfo parseUserInfo(const QString& value) {
    // The last piece of each name wins, so collect first and interpret after.
    std::map<QString, qint64> pieces;
    for (const QString& piece : value.split(QLatin1Char(';'))) {
        const QStringList parts = piece.split(QLatin1Char('='));
        if (parts.size() != 2) {
            continue;
        }
        if (const auto number = parseInteger(parts[1].trimmed())) {
            pieces[parts[0].trimmed().toLower()] = *number;
        }
    }
    UserInfo info;
    // An expiry of zero or below means no expiry, not a date in or before 1970.
    if (const auto it = pieces.find(QStringLiteral("expire"));
        it != pieces.end() && it->second > 0) {
        // The limit is checked before a date is built: 8640000000000 still becomes a date, while
        // 8640000000001 goes to unrepresentableExpire and leaves expiresAt empty.
        if (it->second > maxExpireSeconds) {
            info.unrepresentableExpire = QString::number(it->second);
        } else {
            info.expiresAt = QDateTime::fromSecsSinceEpoch(it->second, Qt::LocalTime);
        }
    }
    if (const auto it = pieces.find(QStringLiteral("upload")); it != pieces.end()) {
        info.uploadBytes = it->second;
    }
    if (const auto it = pieces.find(QStringLiteral("download")); it != pieces.end()) {
        info.downloadBytes = it->second;
    }
    // A total below 1 is left out, whereas upload and download keep a zero as a reported count.
    if (const auto it = pieces.find(QStringLiteral("total"));
        it != pieces.end() && it->second >= 1) {
        info.totalBytes = it->second;
    }
    return info;
}

// Fills the metadata as far as possible even when it sets a problem, so the caller decides whether
// an out-of-range expiry is fatal.
Reading readChecked(const HttpHeaders& raw) {
    const NormalisedHeaders headers = normalise(raw);
    Reading reading;
    SubscriptionMeta& meta = reading.meta;
    meta.title = decodeBase64Marker(title(headers));
    meta.description = decodeBase64Marker(read(headers, QStringLiteral("profile-description")));
    if (const auto interval = read(headers, QStringLiteral("profile-update-interval"))) {
        // A zero, negative or non-numeric interval is left empty, so updateInterval falls back to
        // its default instead of giving a zero wait.
        if (const auto hours = parseInteger(*interval); hours && *hours > 0) {
            meta.updateIntervalHours = hours;
        }
    }
    if (const auto userInfo = read(headers, QStringLiteral("subscription-userinfo"))) {
        UserInfo info = parseUserInfo(*userInfo);
        meta.expiresAt = info.expiresAt;
        meta.uploadBytes = info.uploadBytes;
        meta.downloadBytes = info.downloadBytes;
        meta.totalBytes = info.totalBytes;
        if (info.unrepresentableExpire) {
            reading.problem = QStringLiteral("subscription-userinfo: expire=%1 is out of range")
                                  .arg(*info.unrepresentableExpire);
        }
    }
    meta.supportUrl = read(headers, QStringLiteral("support-url"));
    meta.supportEmail = read(headers, QStringLiteral("support-email"));
    meta.webPageUrl = read(headers, QStringLiteral("profile-web-page-url"));
    if (!meta.webPageUrl) {
        meta.webPageUrl = read(headers, QStringLiteral("homepage"));
    }
    meta.announce = decodeBase64Marker(read(headers, QStringLiteral("announce")));
    meta.announceUrl = read(headers, QStringLiteral("announce-url"));
    meta.banner = SubscriptionBanner::fromHeaders(headers);
    meta.routing = read(headers, QStringLiteral("routing"));
    // The defaults differ on purpose of meaning: without a recognised word routing stays enabled,
    // and the URL stays visible.
    meta.routingEnabled = flag(read(headers, QStringLiteral("routing-enable")), true);
    meta.autoroutingUrl = read(headers, QStringLiteral("autorouting"));
    if (const auto order = read(headers, QStringLiteral("sort-order"))) {
        meta.sortOrder = order->toLower();
    }
    meta.hideUrl = flag(read(headers, QStringLiteral("hide-url")), false);
    meta.perAppProxy = PerAppProxyHint::fromHeaders(headers);
    return reading;
}

} // namespace SubscriptionHeaders

SubscriptionMeta SubscriptionMeta::fromHeaders(const HttpHeaders& headers) {
    return SubscriptionHeaders::readChecked(headers).meta;
}

std::optional<SubscriptionBanner>
SubscriptionBanner::fromHeaders(const NormalisedHeaders& headers) {
    using SubscriptionHeaders::decodeBase64Marker;
    const auto text =
        decodeBase64Marker(SubscriptionHeaders::valueOf(headers, QStringLiteral("banner-text")));
    // The text decides whether there is a banner at all; without it the button and colour headers
    // are ignored.
    if (!text || text->isEmpty()) {
        return std::nullopt;
    }
    SubscriptionBanner banner;
    banner.text = *text;
    banner.buttonText = decodeBase64Marker(
        SubscriptionHeaders::valueOf(headers, QStringLiteral("banner-button-text")));
    banner.buttonUrl = SubscriptionHeaders::valueOf(headers, QStringLiteral("banner-button-url"));
    banner.backgroundColor =
        SubscriptionHeaders::valueOf(headers, QStringLiteral("banner-bg-color"));
    banner.buttonColor =
        SubscriptionHeaders::valueOf(headers, QStringLiteral("banner-button-color"));
    return banner;
}

// A mode header alone gives no hint; either the enable or the list header must be present, even if
// empty.
std::optional<PerAppProxyHint> PerAppProxyHint::fromHeaders(const NormalisedHeaders& headers) {
    const auto enable =
        SubscriptionHeaders::valueOf(headers, QStringLiteral("per-app-proxy-enable"));
    const auto list = SubscriptionHeaders::valueOf(headers, QStringLiteral("per-app-proxy-list"));
    if (!enable && !list) {
        return std::nullopt;
    }
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    PerAppProxyHint hint;
    // Splitting an empty list, or one with a leading separator, yields empty pieces, which are
    // dropped below. "com.a, com.b" gives two packages.
    for (const QString& part : list.value_or(QString()).split(separators)) {
        const QString package = part.trimmed();
        if (!package.isEmpty()) {
            hint.packages.append(package);
        }
    }
    // Without a usable enable word, a non-empty list switches the hint on. An explicit "0"
    // switches it off but keeps the packages.
    hint.enabled = SubscriptionHeaders::flag(enable, !hint.packages.isEmpty());
    hint.mode = SubscriptionHeaders::valueOf(headers, QStringLiteral("per-app-proxy-mode"))
                    .value_or(QStringLiteral("include"))
                    .toLower();
    return hint;
}
