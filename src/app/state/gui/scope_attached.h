#pragma once
// What the scopes' attached objects share: finding the nearest scope of one type above the
// object they are attached to and following it, so that a binding on the attached value is
// evaluated again when the scope's value changes or the object moves under another scope.

#include <QMetaMethod>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

class ScopeAttached : public QObject {
    Q_OBJECT
public:
    using Recogniser = bool (*)(const QObject*);
    // `isScope` recognises the scope type; `scopeValueChanged` is the scope's change signal.
    ScopeAttached(QObject* attachee, Recogniser isScope, QMetaMethod scopeValueChanged);

signals:
    // The value the attached object answers may be another one now.
    void valueChanged();

protected:
    // The nearest scope above the attachee now (followed from here on), or nothing.
    QObject* scope();
    QObject* attachee() const { return parent(); }

private:
    void follow(QObject* scope);

    Recogniser _isScope;
    QMetaMethod _scopeValueChanged;
    QPointer<QObject> _scope;
    QMetaObject::Connection _scopeConnection;
};

// Recognises scopes of type T, for ScopeAttached.
template <typename T> bool isScopeOf(const QObject* object) {
    return qobject_cast<const T*>(object) != nullptr;
}
