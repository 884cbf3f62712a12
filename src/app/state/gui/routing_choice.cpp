/*
 * Keeps a local copy of four routing values for the screen to bind to. Setters do not touch that
 * copy: they build new settings from the state's current ones and pass them through apply() to the
 * detached store(). The copy is updated only in read(), which runs when the state reports a change
 * or another view is set, so a change that fails to be stored is not shown as made.
 */
#include "routing_choice.h"

#include "app_state_view.h"
#include "features/routing/routing_settings.h"
#include "state/app_state.h"
#include "utils/async.h"
#include "utils/logger.h"

#include <exception>

namespace {

// Stores the settings and reloads a running tunnel; a failure is logged, never thrown into
// the screen that asked.
QCoro::Task<> store(QPointer<AppStateView> view, RoutingSettings settings) {
    if (!view) {
        co_return;
    }
    try {
        co_await view->state().setRouting(std::move(settings));
    } catch (const std::exception& error) {
        logVpnError(QStringLiteral("Не удалось применить маршрутизацию"), error);
    }
}

} // namespace

RoutingChoice::RoutingChoice(QObject* parent) : QObject(parent) {}

RoutingChoice::~RoutingChoice() = default;

void RoutingChoice::setAppState(AppStateView* view) {
    if (view == _view) {
        return;
    }
    // Without this, changes in the former view's state would go on triggering read().
    QObject::disconnect(_stateConnection);
    _view = view;
    if (_view) {
        _stateConnection = connect(&_view->state(), &AppState::changed, this, &RoutingChoice::read);
    }
    emit appStateChanged();
    read();
}

void RoutingChoice::read() {
    // With no view, the values read last stay as they are.
    if (!_view) {
        return;
    }
    const RoutingSettings& routing = _view->state().routing();
    const int mode = routing.mode() == RoutingMode::ruDirect ? 1 : 0;
    if (mode == _mode && routing.bypassLan() == _bypassLan && routing.blockAds() == _blockAds &&
        routing.blockQuic() == _blockQuic) {
        return;
    }
    _mode = mode;
    _bypassLan = routing.bypassLan();
    _blockAds = routing.blockAds();
    _blockQuic = routing.blockQuic();
    emit changed();
}

void RoutingChoice::apply(const RoutingSettings& settings) {
    // Equal settings stop here, so setting a switch to its present value does not reload the
    // tunnel.
    if (!_view || settings == _view->state().routing()) {
        return;
    }
    detach(store(_view, settings));
}

void RoutingChoice::setMode(int mode) {
    if (mode != 0 && mode != 1) {
        qWarning("RoutingChoice: no routing mode %d", mode);
        return;
    }
    if (_view) {
        apply(_view->state().routing().copyWith(mode == 1 ? RoutingMode::ruDirect
                                                          : RoutingMode::subscription));
    }
}

void RoutingChoice::setBypassLan(bool value) {
    // std::nullopt leaves a setting as it is; the arguments stand in the order mode, bypassLan,
    // blockAds, blockQuic.
    if (_view) {
        apply(_view->state().routing().copyWith(std::nullopt, value));
    }
}

void RoutingChoice::setBlockAds(bool value) {
    if (_view) {
        apply(_view->state().routing().copyWith(std::nullopt, std::nullopt, value));
    }
}

void RoutingChoice::setBlockQuic(bool value) {
    if (_view) {
        apply(_view->state().routing().copyWith(std::nullopt, std::nullopt, std::nullopt, value));
    }
}
