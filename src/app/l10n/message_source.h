#pragma once
// The compiled translation catalogues of one interface language. English source texts are
// the English interface texts; the Russian catalogue translates them, and both catalogues
// carry the plural forms of counted messages.

#include <QString>
#include <QTranslator>

#include <memory>
#include <vector>

enum class PluralForm { one, few, many, other };

class MessageSource {
public:
    // `locale` is "en" or "ru": every "<area>_<locale>.qm" under :/i18n is loaded, except the
    // QML texts' "qml_<area>_<locale>.qm".
    explicit MessageSource(QString locale);

    const QString& localeName() const { return _locale; }
    // A plain message: the translation, or the English source text where English needs none.
    QString text(const char* context, const char* source) const;
    // A counted message: the form the count selects, with every "%n" replaced by the count.
    QString counted(const char* context, const char* source, qint64 count) const;

    // The CLDR plural category of an integer count in the language.
    static PluralForm pluralForm(const QString& locale, qint64 count);

private:
    QString lookup(const char* context, const char* source, int representative,
                   bool required) const;

    QString _locale;
    std::vector<std::unique_ptr<QTranslator>> _translators;
};
