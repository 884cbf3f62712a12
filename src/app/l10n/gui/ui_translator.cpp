/*
 * Keeps the application's QML translators in step with L10n. The constructor installs the
 * catalogues of the current locale and then subscribes to changes; follow swaps the whole set
 * before the engine retranslates, so bindings are evaluated against the new texts.
 */
#include "l10n/gui/ui_translator.h"

#include "l10n/l10n.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QQmlEngine>
#include <QtDebug>

UiTranslator::UiTranslator(QQmlEngine& engine, QObject* parent)
    : QObject(parent), _engine(&engine) {
    install(L10n::instance().locale());
    connect(&L10n::instance(), &L10n::changed, this, &UiTranslator::follow);
}

UiTranslator::~UiTranslator() {
    uninstall();
}

QStringList UiTranslator::catalogues() const {
    QStringList names;
    for (const auto& translator : _translators) {
        names << QFileInfo(translator->filePath()).fileName();
    }
    return names;
}

void UiTranslator::follow() {
    const QString& locale = L10n::instance().locale();
    // L10n also reports a new choice that resolves to the same locale; the installed catalogues
    // still fit then.
    if (locale == _locale) {
        return;
    }
    uninstall();
    install(locale);
    // The engine is not owned here, and the QPointer turns null once it is destroyed.
    if (_engine) {
        _engine->retranslate();
    }
}

void UiTranslator::install(const QString& locale) {
    _locale = locale;
    const QDir dir(QStringLiteral(":/i18n"));
    const QStringList files = dir.entryList(
        {QStringLiteral("qml_*_") + locale + QStringLiteral(".qm")}, QDir::Files, QDir::Name);
    for (const QString& file : files) {
        auto translator = std::make_unique<QTranslator>();
        if (!translator->load(dir.filePath(file))) {
            qWarning("Cannot load the QML translation catalogue %s", qPrintable(file));
            continue;
        }
        QCoreApplication::installTranslator(translator.get());
        _translators.push_back(std::move(translator));
    }
}

void UiTranslator::uninstall() {
    // The application keeps plain pointers, so each translator is taken out before clear()
    // destroys it.
    for (const auto& translator : _translators) {
        QCoreApplication::removeTranslator(translator.get());
    }
    _translators.clear();
}
