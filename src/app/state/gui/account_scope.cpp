/*
 * Holds the account object for a QML subtree and gives each attaching object a helper that finds
 * the nearest scope and relays its changes.
 */
#include "account_scope.h"

#include "scope_lookup.h"

AccountScope::AccountScope(QQuickItem* parent) : QQuickItem(parent) {}

void AccountScope::setAccount(QObject* account) {
    if (_account == account) {
        return;
    }
    _account = account;
    emit accountChanged();
}

AccountScopeAttached* AccountScope::qmlAttachedProperties(QObject* object) {
    return new AccountScopeAttached(object);
}

AccountScopeAttached::AccountScopeAttached(QObject* attachee)
    : ScopeAttached(attachee, &isScopeOf<AccountScope>,
                    QMetaMethod::fromSignal(&AccountScope::accountChanged)) {
    // Relays the base class's signal under the name the account property declares as its NOTIFY,
    // so bindings re-evaluate.
    connect(this, &ScopeAttached::valueChanged, this, &AccountScopeAttached::accountChanged);
}

QObject* AccountScopeAttached::account() {
    auto* found = static_cast<AccountScope*>(scope());
    // The cast relies on the isScopeOf<AccountScope> filter given to the base.
    if (found == nullptr) {
        ScopeLookup::failMissingScope(attachee(), "AccountScope", "AccountScope.account");
        return nullptr;
    }
    return found->account();
}
