#pragma once
// The root's update controller and its prompt: the controller is created asynchronously at
// its place in the start-up, then a check runs (at start and each time the program comes back
// to the foreground) and, after it, the decision whether the update sheet is shown. The
// prompt is shown once per run of the program; only a mandatory update shows it again.

#include "features/update/update_controller.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>

class RootUpdates final : public QObject {
    Q_OBJECT
public:
    // What the prompt needs from the window: whether it is shown, and how the update sheet
    // is opened (the sheet then reports itself through sheetOpened/sheetClosed).
    struct Window {
        std::function<bool()> shown;
        std::function<void()> openSheet;
    };

    RootUpdates(UpdateController::Settings settings, UpdateController::Hooks hooks, Window window,
                QObject* parent = nullptr);
    ~RootUpdates() override;

    // Creates the controller, runs `ready` once it exists (unless this object is gone by then),
    // then checks and decides on the prompt.
    void start(std::function<void()> ready);
    // The program came back to the foreground: the same check and decision.
    void onResumed();

    UpdateController* controller() const { return _controller.get(); }

    // An update sheet (whoever opened it) was opened, or closed.
    void sheetOpened();
    void sheetClosed();
    bool sheetOpen() const { return _sheetOpen; }
    bool sheetShownThisRun() const { return _shownThisRun; }

    // The decision after a check: a sheet is shown only over a shown window with no update
    // sheet open, when the controller asks for the prompt, and, once a sheet has been shown in
    // this run, only for a mandatory update.
    static bool shouldShowSheet(bool windowShown, bool sheetOpen, bool shownThisRun,
                                bool shouldPrompt, bool mandatory);

private:
    QCoro::Task<> create(std::function<void()> ready);
    QCoro::Task<> checkAndPrompt();
    void decide();

    UpdateController::Settings _settings;
    UpdateController::Hooks _hooks;
    Window _window;
    std::unique_ptr<UpdateController> _controller;
    bool _sheetOpen = false;
    bool _shownThisRun = false;
};
