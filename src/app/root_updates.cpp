/*
 * Creates the update controller asynchronously, then checks for updates and asks the window to
 * open the sheet when the rules allow it. The sheet reports back through sheetOpened and
 * sheetClosed, and those two flags steer the next decision.
 */
#include "root_updates.h"

#include "utils/async.h"

#include <QPointer>

RootUpdates::RootUpdates(UpdateController::Settings settings, UpdateController::Hooks hooks,
                         Window window, QObject* parent)
    : QObject(parent), _settings(std::move(settings)), _hooks(std::move(hooks)),
      _window(std::move(window)) {}

RootUpdates::~RootUpdates() = default;

bool RootUpdates::shouldShowSheet(bool windowShown, bool sheetOpen, bool shownThisRun,
                                  bool shouldPrompt, bool mandatory) {
    // With a sheet already shown in this run, `!shownThisRun` is false, so the result rests on
    // `mandatory` alone.
    return windowShown && !sheetOpen && shouldPrompt && (!shownThisRun || mandatory);
}

void RootUpdates::start(std::function<void()> ready) {
    detach(create(std::move(ready)));
}

QCoro::Task<> RootUpdates::create(std::function<void()> ready) {
    const QPointer<RootUpdates> self(this);
    // The settings and hooks are moved out here, so start() can be called only once.
    std::unique_ptr<UpdateController> controller =
        co_await UpdateController::create(std::move(_settings), std::move(_hooks));
    if (!self) {
        // The root is gone: the controller goes with this frame.
        co_return;
    }
    _controller = std::move(controller);
    // Runs before the first check, so `ready` can already use controller().
    if (ready) {
        ready();
    }
    co_await checkAndPrompt();
}

void RootUpdates::onResumed() {
    // Until the controller exists there is nothing to do: create() runs the first check itself.
    if (!_controller) {
        return;
    }
    detach(checkAndPrompt());
    _controller->resumeAfterPermission();
}

QCoro::Task<> RootUpdates::checkAndPrompt() {
    const QPointer<RootUpdates> self(this);
    co_await _controller->check();
    if (self) {
        decide();
    }
}

void RootUpdates::decide() {
    if (!_controller) {
        return;
    }
    const bool shown = _window.shown && _window.shown();
    if (shouldShowSheet(shown, _sheetOpen, _shownThisRun, _controller->shouldPrompt(),
                        _controller->mandatory()) &&
        _window.openSheet) {
        // Neither flag changes here; without the sheet's call to sheetOpened, the next decision
        // could open another.
        _window.openSheet();
    }
}

void RootUpdates::sheetOpened() {
    _sheetOpen = true;
    _shownThisRun = true;
}

void RootUpdates::sheetClosed() {
    _sheetOpen = false;
}
