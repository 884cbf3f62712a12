#pragma once
// Makes the update controller reachable from every screen below it once it exists:
// `UpdateScope.maybeController` is null while the controller has not arrived, and also
// where no scope is above (screens that show update state then show none).

#include "scope_attached.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class UpdateScopeAttached;

class UpdateScope : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(
        QObject* controller READ controller WRITE setController NOTIFY controllerChanged FINAL)
    QML_ELEMENT
    QML_ATTACHED(UpdateScopeAttached)
public:
    explicit UpdateScope(QQuickItem* parent = nullptr);

    QObject* controller() const { return _controller; }
    void setController(QObject* controller);

    static UpdateScopeAttached* qmlAttachedProperties(QObject* object);

signals:
    void controllerChanged();

private:
    QPointer<QObject> _controller;
};

class UpdateScopeAttached : public ScopeAttached {
    Q_OBJECT
    Q_PROPERTY(QObject* maybeController READ maybeController NOTIFY maybeControllerChanged FINAL)
    QML_ANONYMOUS
public:
    explicit UpdateScopeAttached(QObject* attachee);

    // Never raises.
    QObject* maybeController();

signals:
    void maybeControllerChanged();
};
