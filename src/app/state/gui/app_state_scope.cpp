/*
 * Holds the state view for a QML subtree; the attached object looks up the nearest scope on
 * reading and forwards its change signal to bindings.
 */
#include "app_state_scope.h"

#include "app_state_view.h"
#include "scope_lookup.h"

AppStateScope::AppStateScope(QQuickItem* parent) : QQuickItem(parent) {}

void AppStateScope::setAppState(AppStateView* appState) {
    if (_appState == appState) {
        return;
    }
    _appState = appState;
    emit appStateChanged();
}

AppStateScopeAttached* AppStateScope::qmlAttachedProperties(QObject* object) {
    return new AppStateScopeAttached(object);
}

AppStateScopeAttached::AppStateScopeAttached(QObject* attachee)
    : ScopeAttached(attachee, &isScopeOf<AppStateScope>,
                    QMetaMethod::fromSignal(&AppStateScope::appStateChanged)) {
    // The property's NOTIFY signal is fed from the base class here; without this link bindings
    // would keep their first value.
    connect(this, &ScopeAttached::valueChanged, this, &AppStateScopeAttached::appStateChanged);
}

AppStateView* AppStateScopeAttached::appState() {
    // The cast relies on the isScopeOf<AppStateScope> filter given to the base.
    auto* found = static_cast<AppStateScope*>(scope());
    if (found == nullptr) {
        ScopeLookup::failMissingScope(attachee(), "AppStateScope", "AppStateScope.appState");
        return nullptr;
    }
    return found->appState();
}
