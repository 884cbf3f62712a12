/*
 * Turns the user's language choice, or the system's ordered language list, into one of two
 * locales, "en" or "ru". load() and setLanguage() set _language and then call resolve(), the one
 * place here that writes _locale. The choice lives in the key-value store under storeKey, by name.
 * Listeners hear of a new locale through changed().
 */
#include "l10n/l10n.h"

#include "storage/kv_store.h"

#include <QLocale>

#include <array>

QString appLanguageName(AppLanguage language) {
    switch (language) {
    case AppLanguage::system:
        return QStringLiteral("system");
    case AppLanguage::ru:
        return QStringLiteral("ru");
    case AppLanguage::en:
        return QStringLiteral("en");
    }
    return QStringLiteral("system");
}

// Compares against the names appLanguageName gives, so both directions share one spelling. The
// match is exact: "ru" is found, "RU" gives nullopt.
std::optional<AppLanguage> appLanguageFromName(const QString& name) {
    for (AppLanguage language : {AppLanguage::system, AppLanguage::ru, AppLanguage::en}) {
        if (appLanguageName(language) == name) {
            return language;
        }
    }
    return std::nullopt;
}

L10n& L10n::instance() {
    static L10n l10n;
    return l10n;
}

void L10n::load() {
    // A missing entry and an unknown name both end as system.
    const auto stored = KvStore::instance().getString(QString::fromLatin1(storeKey));
    _language =
        stored ? appLanguageFromName(*stored).value_or(AppLanguage::system) : AppLanguage::system;
    resolve();
}

void L10n::setLanguage(AppLanguage language) {
    if (language == _language) {
        return;
    }
    KvStore& store = KvStore::instance();
    if (language == AppLanguage::system) {
        // The system choice is stored as no entry at all, which load() reads back as system.
        store.remove(QString::fromLatin1(storeKey));
    } else {
        store.setString(QString::fromLatin1(storeKey), appLanguageName(language));
    }
    _language = language;
    if (!resolve()) {
        // The language row shows the choice, so it redraws even when the locale stays.
        emit changed();
    }
}

bool L10n::resolve() {
    QString locale;
    switch (_language) {
    case AppLanguage::en:
        locale = QStringLiteral("en");
        break;
    case AppLanguage::ru:
        locale = QStringLiteral("ru");
        break;
    case AppLanguage::system:
        locale = systemLocaleFrom(systemPreferredLanguages());
        break;
    }
    // _locale starts as "ru", so a first load() that resolves to "ru" emits nothing.
    if (locale == _locale) {
        return false;
    }
    // Assigned before the signal, so a directly connected slot already reads the new locale.
    _locale = locale;
    emit changed();
    return true;
}

namespace {

// The language subtag of a BCP 47 / POSIX locale name, lower case, with the deprecated
// codes the IANA registry replaces mapped to their preferred values.
QString languageCode(const QString& name) {
    // Stops at the first separator: "ru_RU.UTF-8" gives "ru", and a name without one is taken
    // whole.
    qsizetype end = 0;
    while (end < name.size() && name.at(end) != QLatin1Char('-') &&
           name.at(end) != QLatin1Char('_') && name.at(end) != QLatin1Char('.') &&
           name.at(end) != QLatin1Char('@')) {
        ++end;
    }
    const QString code = name.left(end).toLower();
    static constexpr std::array<std::pair<const char*, const char*>, 5> deprecated{{
        {"iw", "he"},
        {"in", "id"},
        {"ji", "yi"},
        {"jw", "jv"},
        {"mo", "ro"},
    }};
    for (const auto& [old, preferred] : deprecated) {
        if (code == QLatin1String(old)) {
            return QString::fromLatin1(preferred);
        }
    }
    return code;
}

} // namespace

// The first Russian-group or English entry decides and other languages are skipped: {"de",
// "kk-KZ", "en"} gives "ru", {"en-US", "ru"} gives "en", an empty list "en".
QString L10n::systemLocaleFrom(const QStringList& preferredLanguages) {
    static const QStringList russianSpeaking{QStringLiteral("ru"), QStringLiteral("be"),
                                             QStringLiteral("kk"), QStringLiteral("ky"),
                                             QStringLiteral("tg"), QStringLiteral("uz")};
    for (const QString& name : preferredLanguages) {
        const QString code = languageCode(name);
        if (russianSpeaking.contains(code)) {
            return QStringLiteral("ru");
        }
        if (code == QLatin1String("en")) {
            break;
        }
    }
    return QStringLiteral("en");
}

namespace {

// Returned by reference so that setSystemLanguagesSource can assign to the same static object that
// systemPreferredLanguages reads.
std::function<QStringList()>& systemLanguagesSource() {
    static std::function<QStringList()> source;
    return source;
}

} // namespace

QStringList L10n::systemPreferredLanguages() {
    const std::function<QStringList()>& source = systemLanguagesSource();
    return source ? source() : QLocale::system().uiLanguages();
}

// Only swaps the source; the locale stays until resolve() runs again.
void L10n::setSystemLanguagesSource(std::function<QStringList()> source) {
    systemLanguagesSource() = std::move(source);
}
