/*
 * Keeps hold of the scope last found by ScopeLookup and relays its change signal as valueChanged;
 * following starts with the first scope() call or change of visual parent.
 */
#include "scope_attached.h"

#include "scope_lookup.h"

#include <QQuickItem>

ScopeAttached::ScopeAttached(QObject* attachee, Recogniser isScope, QMetaMethod scopeValueChanged)
    : QObject(attachee), _isScope(isScope), _scopeValueChanged(scopeValueChanged) {
    // A visual parent set or changed after the first lookup may put another scope above.
    if (auto* item = qobject_cast<QQuickItem*>(attachee)) {
        connect(item, &QQuickItem::parentChanged, this, [this] {
            QObject* found = ScopeLookup::find(this->attachee(), _isScope);
            if (found != _scope) {
                follow(found);
                emit valueChanged();
            }
        });
    }
}

QObject* ScopeAttached::scope() {
    // Searches again on every call, since a changed object parent is not signalled here. No
    // valueChanged is emitted: the caller is just reading the value.
    QObject* found = ScopeLookup::find(attachee(), _isScope);
    if (found != _scope) {
        follow(found);
    }
    return found;
}

void ScopeAttached::follow(QObject* scope) {
    // Without this, a scope left behind would go on triggering valueChanged.
    disconnect(_scopeConnection);
    _scope = scope;
    if (scope != nullptr) {
        const QMetaMethod passOn = QMetaMethod::fromSignal(&ScopeAttached::valueChanged);
        _scopeConnection = connect(scope, _scopeValueChanged, this, passOn);
    }
}
