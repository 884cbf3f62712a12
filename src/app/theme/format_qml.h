#pragma once
// The format helpers for QML, as the singleton `Format`. Bind the locale argument to
// `UiLanguage.locale` so a binding re-evaluates when the language changes:
//   text: Format.speed(root.rate, UiLanguage.locale)

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class FormatHelpers : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Format)
    QML_SINGLETON

public:
    explicit FormatHelpers(QObject* parent = nullptr) : QObject(parent) {}

    // Times are dates, or undefined/null (which show "").
    Q_INVOKABLE QString until(const QVariant& t, const QString& locale) const;
    Q_INVOKABLE QString date(const QVariant& t, const QString& locale) const;
    Q_INVOKABLE QString updatedAt(const QVariant& t, const QString& locale) const;
    // "" when nothing is left to show.
    Q_INVOKABLE QString timeLeft(const QVariant& t, const QString& locale) const;
    // used and total: a number of bytes, or undefined/null; "" when there is nothing.
    Q_INVOKABLE QString traffic(const QVariant& used, const QVariant& total,
                                const QString& locale) const;
    // 0 … 1, or -1 when there is no share to show.
    Q_INVOKABLE double trafficShare(const QVariant& used, const QVariant& total) const;
    Q_INVOKABLE QString speed(double x, const QString& locale) const;
    Q_INVOKABLE QString elapsed(int seconds) const;
    // False for undefined, null and invalid dates.
    Q_INVOKABLE bool expiresSoon(const QVariant& t) const;
};
