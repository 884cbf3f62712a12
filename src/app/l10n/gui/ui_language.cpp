/*
 * Mirrors the process-wide L10n for QML: setLanguage only checks and forwards the choice, and the
 * copies held here change in follow, once L10n reports a change.
 */
#include "l10n/gui/ui_language.h"

#include "l10n/l10n.h"

#include <QtDebug>

UiLanguage::UiLanguage(QObject* parent)
    : QObject(parent), _locale(L10n::instance().locale()),
      _language(int(L10n::instance().language())) {
    connect(&L10n::instance(), &L10n::changed, this, &UiLanguage::follow);
}

void UiLanguage::setLanguage(int language) {
    switch (language) {
    case int(AppLanguage::system):
    case int(AppLanguage::ru):
    case int(AppLanguage::en):
        L10n::instance().setLanguage(AppLanguage(language));
        return;
    default:
        qWarning("UiLanguage: no language %d (0 system, 1 Russian, 2 English)", language);
        return;
    }
}

void UiLanguage::follow() {
    const L10n& l10n = L10n::instance();
    const int language = int(l10n.language());
    // Each property signals only when its own value moved: going from system to ru on a Russian
    // system changes the language but not the locale.
    if (language != _language) {
        _language = language;
        emit languageChanged();
    }
    if (l10n.locale() != _locale) {
        _locale = l10n.locale();
        emit localeChanged();
    }
}
