/*
 * Hands out one shared catalogue per supported locale, built on the first request for it and kept
 * until the program ends; codes are matched exactly, so "RU" or "en_US" makes forLocale throw.
 */
#include "l10n/app_localizations.h"

#include "utils/errors.h"

bool AppLocalizations::isSupported(const QString& languageCode) {
    return languageCode == QLatin1String("en") || languageCode == QLatin1String("ru");
}

const AppLocalizations& AppLocalizations::forLocale(const QString& locale) {
    if (locale == QLatin1String("en")) {
        static const AppLocalizationsEn en;
        return en;
    }
    if (locale == QLatin1String("ru")) {
        static const AppLocalizationsRu ru;
        return ru;
    }
    throw StateError(QStringLiteral("AppLocalizations: unsupported locale \"%1\"").arg(locale));
}
