#pragma once
// The interface language: the user's choice (or the system's preferred languages), the
// resolved locale ("en" or "ru") and the catalogue for code outside the screens.

#include "l10n/app_localizations.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

enum class AppLanguage { system, ru, en };

QString appLanguageName(AppLanguage language);
std::optional<AppLanguage> appLanguageFromName(const QString& name);

class L10n : public QObject {
    Q_OBJECT
public:
    static constexpr const char* storeKey = "app_language";

    static L10n& instance();

    AppLanguage language() const { return _language; }
    const QString& locale() const { return _locale; }
    // The catalogue of the current locale.
    const AppLocalizations& s() const { return AppLocalizations::forLocale(_locale); }

    // Reads the stored choice and resolves the locale. Throws when the store is not open.
    void load();
    // Stores the choice and resolves; notifies exactly once when anything changed.
    void setLanguage(AppLanguage language);
    // Resolves the locale again (also when the system's languages change); true when the
    // locale changed, in which case one change notification was sent.
    bool resolve();

    // "ru" when one of Russian, Belarusian, Kazakh, Kyrgyz, Tajik, Uzbek comes before English
    // in the list; "en" otherwise.
    static QString systemLocaleFrom(const QStringList& preferredLanguages);
    // The platform's preferred UI languages, most preferred first.
    static QStringList systemPreferredLanguages();
    // Where the platform's preferred languages are read (QLocale::system() when empty):
    // a test stands in for a system whose languages change while the program runs.
    static void setSystemLanguagesSource(std::function<QStringList()> source);

signals:
    void changed();

private:
    L10n() = default;

    AppLanguage _language = AppLanguage::system;
    QString _locale = QStringLiteral("ru");
};
