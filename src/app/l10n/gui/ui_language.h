#pragma once
// The interface language for QML, as the singleton `UiLanguage`: the resolved locale ("en" or
// "ru") to bind language-dependent C++ values to, the user's choice (0 system, 1 Russian,
// 2 English, in the order of AppLanguage) and the way to change it.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class UiLanguage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString locale READ locale NOTIFY localeChanged FINAL)
    Q_PROPERTY(int language READ language NOTIFY languageChanged FINAL)

public:
    explicit UiLanguage(QObject* parent = nullptr);

    QString locale() const { return _locale; }
    int language() const { return _language; }

    // Stores and applies the choice; a value outside 0 … 2 is refused with a warning.
    Q_INVOKABLE void setLanguage(int language);

signals:
    void localeChanged();
    void languageChanged();

private:
    void follow();

    QString _locale;
    int _language = 0;
};
