#include "features/profiles/flag_emoji.h"

#include <QStringView>

#include <array>

namespace {

constexpr char32_t firstIndicator = 0x1F1E6;
constexpr char32_t lastIndicator = 0x1F1FF;
// A regional indicator letter minus this is its Latin capital letter.
constexpr char32_t indicatorOffset = 0x1F1A5;

bool isIndicator(char32_t c) {
    return c >= firstIndicator && c <= lastIndicator;
}

// The regional indicator letter that starts at `i` in UTF-16 text (a surrogate pair), or 0.
char32_t indicatorAt(QStringView text, qsizetype i) {
    if (i + 1 >= text.size() || !text[i].isHighSurrogate() || !text[i + 1].isLowSurrogate()) {
        return 0;
    }
    const char32_t c = QChar::surrogateToUcs4(text[i], text[i + 1]);
    return isIndicator(c) ? c : 0;
}

struct HostHint {
    const char* key;
    const char* flag;
    const char* code;
};

// Tried strictly in this order; the first key that matches wins.
constexpr std::array<HostHint, 16> hostHints{{
    {"nl", "🇳🇱", "NL"},
    {"de", "🇩🇪", "DE"},
    {"us", "🇺🇸", "US"},
    {"fi", "🇫🇮", "FI"},
    {"se", "🇸🇪", "SE"},
    {"fr", "🇫🇷", "FR"},
    {"gb", "🇬🇧", "GB"},
    {"uk", "🇬🇧", "GB"},
    {"jp", "🇯🇵", "JP"},
    {"sg", "🇸🇬", "SG"},
    {"ru", "🇷🇺", "RU"},
    {"tr", "🇹🇷", "TR"},
    {"kz", "🇰🇿", "KZ"},
    {"ca", "🇨🇦", "CA"},
    {"au", "🇦🇺", "AU"},
    {"in", "🇮🇳", "IN"},
}};

// Whether the lower-case host has the key after a dot or a hyphen, or ends with it.
bool hasHint(QStringView host, QLatin1StringView key) {
    if (host.endsWith(key)) {
        return true;
    }
    for (qsizetype at = host.indexOf(key, 1); at > 0; at = host.indexOf(key, at + 1)) {
        const QChar before = host[at - 1];
        if (before == QLatin1Char('.') || before == QLatin1Char('-')) {
            return true;
        }
    }
    return false;
}

// The first hint the host matches, or null. Called for every server a list shows, so it
// compares in place rather than building the searched texts.
const HostHint* hintFor(const QString& host) {
    const QString lower = host.toLower();
    for (const HostHint& hint : hostHints) {
        if (hasHint(lower, QLatin1StringView(hint.key))) {
            return &hint;
        }
    }
    return nullptr;
}

// Both arguments must be indicators: 0x1F1E9 and 0x1F1EA minus the offset give 0x44 and 0x45,
// which is "DE".
QString codeOf(char32_t first, char32_t second) {
    return QString(QChar(char16_t(first - indicatorOffset))) +
           QChar(char16_t(second - indicatorOffset));
}

} // namespace

QString displayNameFor(const Profile& profile) {
    const QString& full = profile.name();
    QString kept;
    kept.reserve(full.size());
    for (qsizetype i = 0; i < full.size(); ++i) {
        if (indicatorAt(full, i) != 0) {
            ++i; // both halves of the pair
        } else {
            kept.append(full[i]);
        }
    }
    const QString name = kept.simplified();
    return name.isEmpty() ? protocolLabel(profile.protocol()) : name;
}

std::optional<QString> countryCodeFor(const Profile& profile) {
    if (const HostHint* hint = hintFor(profile.host())) {
        return QString::fromLatin1(hint->code);
    }
    return codeFromText(profile.name());
}

std::optional<QString> codeFromFlag(const QString& text) {
    const QList<uint> chars = text.toUcs4();
    if (chars.size() != 2 || !isIndicator(chars[0]) || !isIndicator(chars[1])) {
        return std::nullopt;
    }
    return codeOf(chars[0], chars[1]);
}

std::optional<QString> codeFromText(const QString& text) {
    // Code point by code point: a letter that ends one pair may start the next.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char32_t first = indicatorAt(text, i);
        if (first == 0) {
            continue;
        }
        if (const char32_t second = indicatorAt(text, i + 2)) {
            return codeOf(first, second);
        }
        ++i;
    }
    return std::nullopt;
}

QString flagEmojiForHost(const QString& host) {
    const HostHint* hint = hintFor(host);
    return hint ? QString::fromUtf8(hint->flag) : QStringLiteral("🌐");
}
