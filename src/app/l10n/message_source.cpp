#include "l10n/message_source.h"

#include <QDir>
#include <QtDebug>

MessageSource::MessageSource(QString locale) : _locale(std::move(locale)) {
    const QDir dir(QStringLiteral(":/i18n"));
    const QStringList files = dir.entryList(
        {QStringLiteral("*_") + _locale + QStringLiteral(".qm")}, QDir::Files, QDir::Name);
    for (const QString& file : files) {
        // The QML texts' catalogues (qml_<area>_<locale>.qm) belong to the window's
        // translator. Their areas may share a context name with a message group, and they sort
        // before most groups, so here they could answer for (or hide a missing) C++ message.
        if (file.startsWith(QLatin1String("qml_"))) {
            continue;
        }
        auto translator = std::make_unique<QTranslator>();
        if (translator->load(dir.filePath(file))) {
            _translators.push_back(std::move(translator));
        } else {
            qWarning("Cannot load translation catalogue %s", qPrintable(file));
        }
    }
}

PluralForm MessageSource::pluralForm(const QString& locale, qint64 count) {
    // CLDR works on the absolute value; unsigned arithmetic keeps INT64_MIN exact.
    const quint64 n = count < 0 ? quint64(0) - quint64(count) : quint64(count);
    if (locale == QLatin1String("ru")) {
        const quint64 mod10 = n % 10;
        const quint64 mod100 = n % 100;
        if (mod10 == 1 && mod100 != 11) {
            return PluralForm::one;
        }
        if (mod10 >= 2 && mod10 <= 4 && (mod100 < 12 || mod100 > 14)) {
            return PluralForm::few;
        }
        return PluralForm::many;
    }
    return n == 1 ? PluralForm::one : PluralForm::other;
}

QString MessageSource::lookup(const char* context, const char* source, int representative,
                              bool required) const {
    for (const auto& translator : _translators) {
        QString found = translator->translate(context, source, nullptr, representative);
        if (!found.isNull()) {
            return found;
        }
    }
    if (required) {
        qWarning("No %s translation for %s: \"%s\"", qPrintable(_locale), context, source);
    }
    return QString::fromUtf8(source);
}

QString MessageSource::text(const char* context, const char* source) const {
    return lookup(context, source, -1, _locale != QLatin1String("en"));
}

QString MessageSource::counted(const char* context, const char* source, qint64 count) const {
    // The catalogues hold one entry per form; ask with a count that stands for the form the
    // real count selects, so every integer (negative and 64-bit ones too) gets its CLDR form.
    int representative = 2;
    switch (pluralForm(_locale, count)) {
    case PluralForm::one:
        representative = 1;
        break;
    case PluralForm::few:
        representative = 2;
        break;
    case PluralForm::many:
        representative = 5;
        break;
    case PluralForm::other:
        representative = 2;
        break;
    }
    QString result = lookup(context, source, representative, true);
    result.replace(QStringLiteral("%n"), QString::number(count));
    return result;
}
