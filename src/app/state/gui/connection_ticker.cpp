/*
 * Turns the view's change signals into timed values for display. followStatus() is the hub: on a
 * connected status it fixes the start time, starts the repeating timer and subscribes to traffic;
 * on another status, or with no view, it undoes this and zeroes the figures. Traffic samples pass
 * through onTraffic() into the current rates, and onTick() copies those rates into the history, so
 * the history grows at the timer's pace and not at the tunnel's. Messages take a separate path
 * through a queue and a single-shot timer.
 */
#include "connection_ticker.h"

#include "app_state_view.h"

#include "l10n/l10n.h"
#include "services/vpn_service.h"
#include "state/app_state.h"
#include "utils/async.h"
#include "utils/errors.h"
#include "utils/logger.h"

#include <QTimer>

#include <cmath>

ConnectionTicker::ConnectionTicker(QObject* parent)
    : QObject(parent), _snackTimer(new QTimer(this)) {
    _snackTimer->setSingleShot(true);
    connect(_snackTimer, &QTimer::timeout, this, &ConnectionTicker::nextSnack);
}

// The timers are children and every connection has this object as its context: nothing
// ticks, samples or shows a message once the screen is gone.
ConnectionTicker::~ConnectionTicker() = default;

void ConnectionTicker::setAppState(AppStateView* view) {
    if (_view == view) {
        return;
    }
    // The old view's connections go first; otherwise its signals would still drive followStatus()
    // and the power state.
    disconnect(_viewChanged);
    disconnect(_viewPowerState);
    _view = view;
    if (view != nullptr) {
        _viewChanged = connect(view, &AppStateView::changed, this, &ConnectionTicker::followStatus);
        _viewPowerState = connect(view, &AppStateView::powerStateChanged, this, [this] {
            if (_view && _powerState != _view->powerState()) {
                _powerState = _view->powerState();
                emit powerStateChanged();
            }
        });
        subscribeStreams();
    }
    // Having no view counts as Empty. The value is cached so that powerStateChanged is emitted
    // only when the number differs.
    const int power = view != nullptr ? view->powerState() : int(PowerState::Empty);
    if (power != _powerState) {
        _powerState = power;
        emit powerStateChanged();
    }
    emit appStateChanged();
    // The new view may already be connected and send no change for it, so its status is read once
    // here.
    followStatus();
}

void ConnectionTicker::setDesktop(bool desktop) {
    if (_desktop == desktop) {
        return;
    }
    _desktop = desktop;
    emit desktopChanged();
}

// The flag keeps a second view from connecting the same messages again, which would show each of
// them twice. `_view` must be set before the call.
void ConnectionTicker::subscribeStreams() {
    if (_streamsSubscribed) {
        return;
    }
    _streamsSubscribed = true;
    connect(&_view->vpn(), &VpnService::errorStream, this, [this](const QString& error) {
        showSnack(L10n::instance().s().homeTunnelStopped(error));
    });
    connect(&_view->state(), &AppState::notice, this, &ConnectionTicker::showSnack);
}

void ConnectionTicker::followStatus() {
    const bool connected = _view && _view->state().status() == ConnectionStatus::connected;
    if (connected) {
        // `changed` also arrives for things other than the status. An already set start time means
        // this connection is being counted, so the clock and timer are left alone.
        if (!_connectionStart) {
            _connectionStart = _view->vpn().connectedAt().value_or(QDateTime::currentDateTime());
            // Ticks at once so that the elapsed time and the first sample don't wait a whole
            // interval.
            onTick();
            if (_tick == nullptr) {
                _tick = new QTimer(this);
                connect(_tick, &QTimer::timeout, this, &ConnectionTicker::onTick);
            }
            _tick->start(tickInterval);
        }
        // Guards against a second subscription when `changed` arrives again during the same
        // connection.
        if (!_traffic) {
            _traffic = connect(&_view->vpn(), &VpnService::trafficStream, this,
                               &ConnectionTicker::onTraffic);
        }
        return;
    }
    if (_tick != nullptr) {
        _tick->stop();
    }
    disconnect(_traffic);
    _traffic = {};
    // A start time is set only during a connection, so repeated changes while disconnected skip
    // the reset.
    if (_connectionStart) {
        _connectionStart.reset();
        setElapsed(0);
        setRates(0, 0);
        clearHistory();
    }
}

void ConnectionTicker::onTick() {
    if (!_connectionStart) {
        return;
    }
    const qint64 seconds = _connectionStart->secsTo(QDateTime::currentDateTime());
    // A wall clock set back behind the start gives a negative difference, shown as 0.
    setElapsed(int(std::max<qint64>(0, seconds)));
    _downloadHistory.append(_downloadRate);
    _uploadHistory.append(_uploadRate);
    // Both lists grow and shrink together, so one size check serves both: the 61st sample pushes
    // out the first of each.
    while (_downloadHistory.size() > historyLength) {
        _downloadHistory.removeFirst();
        _uploadHistory.removeFirst();
    }
    emit historyChanged();
}

qreal ConnectionTicker::megabitsPerSecond(qint64 bytesPerSecond) {
    // Uses steps of 1024, so 1048576 bytes per second give 8.0.
    return qreal(bytesPerSecond) / 1024.0 / 1024.0 * 8.0;
}

void ConnectionTicker::onTraffic(const VpnTraffic& traffic) {
    setRates(megabitsPerSecond(traffic.down()), megabitsPerSecond(traffic.up()));
}

void ConnectionTicker::setElapsed(int seconds) {
    if (_elapsed != seconds) {
        _elapsed = seconds;
        emit elapsedChanged();
    }
}

void ConnectionTicker::setRates(qreal download, qreal upload) {
    if (_downloadRate != download || _uploadRate != upload) {
        _downloadRate = download;
        _uploadRate = upload;
        emit ratesChanged();
    }
}

void ConnectionTicker::clearHistory() {
    // One signal covers both lists, sent after both are empty so that a reader doesn't see one
    // cleared and the other not.
    if (!_downloadHistory.isEmpty() || !_uploadHistory.isEmpty()) {
        _downloadHistory.clear();
        _uploadHistory.clear();
        emit historyChanged();
    }
}

// ---- the power button ----

void ConnectionTicker::togglePower() {
    if (!_view) {
        return;
    }
    switch (PowerState::Value(_view->powerState())) {
    case PowerState::On:
        // The coroutine is static and takes guarded pointers, because this object may be destroyed
        // while the tunnel is still stopping.
        detach(disconnectTunnel(QPointer<ConnectionTicker>(this), _view));
        return;
    case PowerState::Empty:
        emit addServerRequested();
        return;
    case PowerState::Off:
        if (_view->hasUsableSelection()) {
            detach(connectTunnel(QPointer<ConnectionTicker>(this), _view));
        } else if (_desktop) {
            showSnack(L10n::instance().s().homeChooseServerOnTheRight());
        } else {
            emit chooseServerRequested();
        }
        return;
    // A press while connecting is ignored, so it neither cancels the attempt nor starts a second
    // one.
    case PowerState::Connecting:
        return;
    }
}

QCoro::Task<> ConnectionTicker::connectTunnel(QPointer<ConnectionTicker> self,
                                              QPointer<AppStateView> view) {
    QString error;
    try {
        // `view` is used without a check: togglePower() has just tested it, and the task runs up
        // to its first suspension inside that call.
        co_await view->state().connect();
        co_return;
    } catch (...) {
        error = currentErrorText();
    }
    logVpnError(QStringLiteral("Connection failed"), error);
    // The screen may have closed during the wait. The failure is logged before this check, so it
    // is recorded even then.
    if (self) {
        self->showSnack(L10n::instance().s().homeConnectionError(error));
    }
}

QCoro::Task<> ConnectionTicker::disconnectTunnel(QPointer<ConnectionTicker> self,
                                                 QPointer<AppStateView> view) {
    QString error;
    try {
        co_await view->state().disconnect();
        co_return;
    } catch (...) {
        error = currentErrorText();
    }
    if (self) {
        self->showSnack(L10n::instance().s().homeDisconnectError(error));
    }
}

// ---- messages ----

void ConnectionTicker::showSnack(const QString& text) {
    _snackQueue.enqueue(text);
    // An active timer means a message is still showing, and its timeout fetches the next. With the
    // default duration, messages queued at 0 s and 1 s show from 0 to 4 s and from 4 to 8 s.
    if (!_snackTimer->isActive()) {
        nextSnack();
    }
}

void ConnectionTicker::nextSnack() {
    const QString next = _snackQueue.isEmpty() ? QString() : _snackQueue.dequeue();
    // A repeated identical message is announced again; only going from empty to empty is silent.
    if (next != _snackText || !next.isEmpty()) {
        _snackText = next;
        emit snackTextChanged();
    }
    // With nothing left the timer stays stopped, which lets the next showSnack() display at once.
    if (!next.isEmpty()) {
        _snackTimer->start(_snackDuration);
    }
}
