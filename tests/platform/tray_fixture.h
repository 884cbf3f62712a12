#pragma once
// A tray on recording hooks: a connection status the test sets, connect / disconnect /
// stop-the-tunnel tasks that finish, fail or hang as told, and counts of every call.

#include "platform/qt/desktop_tray.h"

#include "utils/errors.h"

#include <QCoroSignal>
#include <QObject>

#include <memory>

namespace TrayFixture {

enum class Outcome { finishes, fails, hangs };

// A task waiting for this object's end hangs as long as the test holds it.
using Never = QObject;

inline QCoro::Task<> taskThat(Outcome outcome, int* calls, Never* never, QString what) {
    ++*calls;
    switch (outcome) {
    case Outcome::finishes:
        co_return;
    case Outcome::fails:
        throw StateError(what + QStringLiteral(" failed"));
    case Outcome::hangs:
        co_await qCoro(never, &QObject::destroyed);
        co_return;
    }
}

struct Recorder {
    ConnectionStatus status = ConnectionStatus::disconnected;
    Outcome connectOutcome = Outcome::finishes;
    Outcome disconnectOutcome = Outcome::finishes;
    Outcome stopOutcome = Outcome::finishes;
    int connects = 0, disconnects = 0, stops = 0;
    int reveals = 0, hides = 0, quits = 0;
    Never never;

    TrayHooks hooks() {
        TrayHooks hooks;
        hooks.status = [this] { return status; };
        hooks.connect = [this] {
            return taskThat(connectOutcome, &connects, &never, QStringLiteral("connect"));
        };
        hooks.disconnect = [this] {
            return taskThat(disconnectOutcome, &disconnects, &never, QStringLiteral("disconnect"));
        };
        hooks.stopTunnel = [this] {
            return taskThat(stopOutcome, &stops, &never, QStringLiteral("stop"));
        };
        hooks.reveal = [this] { ++reveals; };
        hooks.hide = [this] { ++hides; };
        hooks.quit = [this] { ++quits; };
        return hooks;
    }
};

} // namespace TrayFixture
