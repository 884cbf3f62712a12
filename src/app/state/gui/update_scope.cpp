/*
 * Holds a controller for the QML items below it and hands it to them through an attached object,
 * which also passes on the news of a change.
 */
#include "update_scope.h"

UpdateScope::UpdateScope(QQuickItem* parent) : QQuickItem(parent) {}

void UpdateScope::setController(QObject* controller) {
    if (_controller == controller) {
        return;
    }
    _controller = controller;
    emit controllerChanged();
}

UpdateScopeAttached* UpdateScope::qmlAttachedProperties(QObject* object) {
    return new UpdateScopeAttached(object);
}

UpdateScopeAttached::UpdateScopeAttached(QObject* attachee)
    : ScopeAttached(attachee, &isScopeOf<UpdateScope>,
                    QMetaMethod::fromSignal(&UpdateScope::controllerChanged)) {
    // Forwards the base's signal as the property's own notify signal, so bindings to
    // maybeController are evaluated again.
    connect(this, &ScopeAttached::valueChanged, this, &UpdateScopeAttached::maybeControllerChanged);
}

QObject* UpdateScopeAttached::maybeController() {
    auto* found = static_cast<UpdateScope*>(scope());
    return found != nullptr ? found->controller() : nullptr;
}
