#pragma once
// Makes the account controller reachable from every screen below it: `AccountScope.account`
// from any object under the scope (null until the account has loaded). Looking it up with
// no scope above fails loudly with a JavaScript error naming the caller.

#include "scope_attached.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class AccountScopeAttached;

class AccountScope : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(QObject* account READ account WRITE setAccount NOTIFY accountChanged FINAL)
    QML_ELEMENT
    QML_ATTACHED(AccountScopeAttached)
public:
    explicit AccountScope(QQuickItem* parent = nullptr);

    QObject* account() const { return _account; }
    void setAccount(QObject* account);

    static AccountScopeAttached* qmlAttachedProperties(QObject* object);

signals:
    void accountChanged();

private:
    QPointer<QObject> _account;
};

class AccountScopeAttached : public ScopeAttached {
    Q_OBJECT
    Q_PROPERTY(QObject* account READ account NOTIFY accountChanged FINAL)
    QML_ANONYMOUS
public:
    explicit AccountScopeAttached(QObject* attachee);

    // The nearest scope's account (may be null); raises a JavaScript error without a scope.
    QObject* account();

signals:
    void accountChanged();
};
