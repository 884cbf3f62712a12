#pragma once
// The translations of the QML texts: one translator per compiled catalogue
// :/i18n/qml_<area>_<locale>.qm of the current locale, installed in the application. On every
// change of the interface language the catalogues of the new locale replace the old ones and
// the engine re-evaluates its qsTranslate bindings.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTranslator>

#include <memory>
#include <vector>

class QQmlEngine;

class UiTranslator : public QObject {
    Q_OBJECT
public:
    explicit UiTranslator(QQmlEngine& engine, QObject* parent = nullptr);
    ~UiTranslator() override;

    // The locale whose catalogues are installed.
    const QString& locale() const { return _locale; }
    // The file names of the installed catalogues, for diagnostics and tests.
    QStringList catalogues() const;

private:
    void follow();
    void install(const QString& locale);
    void uninstall();

    QPointer<QQmlEngine> _engine;
    QString _locale;
    std::vector<std::unique_ptr<QTranslator>> _translators;
};
