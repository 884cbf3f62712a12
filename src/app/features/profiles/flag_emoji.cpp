/*
 * Works on whole code points instead of UTF-16 units, because a flag emoji is two regional
 * indicator letters that each lie beyond 16 bits. The display name drops these letters, while the
 * country code is read from two adjacent ones. For a country the host is tried first, through an
 * ordered table of hints, and the profile's name is searched only when no hint matches.
 */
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

struct HostHint {
    const char* key;
    const char* flag;
};

// Tried strictly in this order; the first key that matches wins.
constexpr std::array<HostHint, 16> hostHints{{
    {"nl", "🇳🇱"},
    {"de", "🇩🇪"},
    {"us", "🇺🇸"},
    {"fi", "🇫🇮"},
    {"se", "🇸🇪"},
    {"fr", "🇫🇷"},
    {"gb", "🇬🇧"},
    {"uk", "🇬🇧"},
    {"jp", "🇯🇵"},
    {"sg", "🇸🇬"},
    {"ru", "🇷🇺"},
    {"tr", "🇹🇷"},
    {"kz", "🇰🇿"},
    {"ca", "🇨🇦"},
    {"au", "🇦🇺"},
    {"in", "🇮🇳"},
}};

// Both arguments must be indicators: 0x1F1E9 and 0x1F1EA minus the offset give 0x44 and 0x45,
// which is "DE".
QString codeOf(char32_t first, char32_t second) {
    return QString(QChar(char16_t(first - indicatorOffset))) +
           QChar(char16_t(second - indicatorOffset));
}

} // namespace

QString displayNameFor(const Profile& profile) {
    QString kept;
    kept.reserve(profile.name().size());
    for (char32_t c : QStringView(profile.name()).toUcs4()) {
        // Letters are dropped one by one, so half a flag left alone in a name goes too.
        if (!isIndicator(c)) {
            kept.append(QString::fromUcs4(&c, 1));
        }
    }
    const QString name = kept.simplified();
    return name.isEmpty() ? protocolLabel(profile.protocol()) : name;
}

std::optional<QString> countryCodeFor(const Profile& profile) {
    // The globe returned for an unknown host is a single code point, so codeFromFlag refuses it
    // and the name gets its turn.
    if (auto code = codeFromFlag(flagEmojiForHost(profile.host()))) {
        return code;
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
    const QList<uint> chars = text.toUcs4();
    for (qsizetype i = 0; i + 1 < chars.size(); ++i) {
        if (isIndicator(chars[i]) && isIndicator(chars[i + 1])) {
            return codeOf(chars[i], chars[i + 1]);
        }
    }
    return std::nullopt;
}

QString flagEmojiForHost(const QString& host) {
    const QString lower = host.toLower();
    for (const HostHint& hint : hostHints) {
        const QLatin1String key(hint.key);
        // A key counts after a dot or a hyphen, or at the very end: "vpn-de1.example.org" gives 🇩🇪
        // through "-de", while "de1.example.org" matches no key.
        if (lower.contains(QLatin1Char('.') + key) || lower.contains(QLatin1Char('-') + key) ||
            lower.endsWith(key)) {
            return QString::fromUtf8(hint.flag);
        }
    }
    return QStringLiteral("🌐");
}
