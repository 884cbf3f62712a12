// tekoctl update check / download: the update service as the window sees it, and the
// installer downloaded and verified as the window does it, without ever starting it.
#include "command.h"

#include "features/update/update_controller.h"

#include <QCoroTask>

#include <memory>

namespace {

// Checks for an update and, on request, downloads the installer, then reports the outcome as
// tab-separated lines and an exit code. The arguments are parsed first; checked() then drives an
// UpdateController through its asynchronous steps while update() waits for it. The finished
// controller is handed back, and update() reads all results from it.
struct UpdateArgs {
    QString action;
    std::optional<UpdateChannel> channel;
};

// The action and the channel may come in either order: "--channel linux check" and "check
// --channel linux" parse alike. A second action word is a usage error because the action is
// already filled; a repeated --channel takes the last value.
UpdateArgs parseArgs(QStringList args) {
    UpdateArgs parsed;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("--channel")) {
            if (args.isEmpty()) {
                throw Cli::UsageError{QStringLiteral("--channel needs windows or linux")};
            }
            parsed.channel = updateChannelFromName(args.takeFirst());
            if (!parsed.channel) {
                throw Cli::UsageError{QStringLiteral("--channel needs windows or linux")};
            }
        } else if (parsed.action.isEmpty() &&
                   (arg == QLatin1String("check") || arg == QLatin1String("download"))) {
            parsed.action = arg;
        } else {
            throw Cli::UsageError{};
        }
    }
    if (parsed.action.isEmpty()) {
        throw Cli::UsageError{};
    }
    return parsed;
}

QString yesNo(bool value) {
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

// Answers the controller itself so that its results can be read after the wait. A unique_ptr is
// default-constructible, which QCoro::waitFor needs of a result.
QCoro::Task<std::unique_ptr<UpdateController>> checked(UpdateArgs args) {
    UpdateController::Settings settings;
    // Without --channel the settings keep their own default channel.
    if (args.channel) {
        settings.channel = *args.channel;
    }
    UpdateController::Hooks hooks;
    // Nothing leaves tekoctl: the page is printed, and the installer is never started.
    hooks.openUrl = [](const QUrl&) { return true; };
    hooks.startDetached = nullptr;
    hooks.stopVpn = nullptr;
    hooks.quit = nullptr;
    std::unique_ptr<UpdateController> controller =
        co_await UpdateController::create(std::move(settings), std::move(hooks));
    co_await controller->check(true);
    // A failed check leaves nothing to download; update() reports that failure before it looks at
    // the action.
    if (!controller->lastCheckFailed() && args.action == QLatin1String("download")) {
        co_await controller->download();
    }
    co_return controller;
}

int update(const QStringList& rawArgs) {
    const UpdateArgs args = parseArgs(rawArgs);
    const std::unique_ptr<UpdateController> controller = QCoro::waitFor(checked(args));
    if (controller->lastCheckFailed()) {
        Cli::err(controller->lastCheckError() + QLatin1Char('\n'));
        return 1;
    }
    if (args.action == QLatin1String("check")) {
        Cli::out(QStringLiteral("latest\t") + controller->latest() +
                 QStringLiteral("\navailable\t") + yesNo(controller->updateAvailable()) +
                 QStringLiteral("\nmandatory\t") + yesNo(controller->mandatory()) +
                 QLatin1Char('\n'));
        return 0;
    }
    // Tested before the installer path, so a failed download is reported as an error and not as a
    // page to open.
    if (controller->error()) {
        Cli::err(*controller->error() + QLatin1Char('\n'));
        return 1;
    }
    if (controller->installerPath()) {
        Cli::out(QStringLiteral("installer\t") + *controller->installerPath() + QLatin1Char('\n'));
        return 0;
    }
    // No installer to verify (none announced, no digest, or not this channel's way): the
    // window would open this page instead.
    Cli::out(QStringLiteral("page\t") + controller->openedPage().value_or(QUrl()).toString() +
             QLatin1Char('\n'));
    // No installer was obtained, so a script that asked for a download sees a failure even though
    // a page is printed.
    return 1;
}

const Cli::Registration updateCommand({QStringLiteral("update"),
                                       QStringLiteral("check|download [--channel windows|linux]"),
                                       update});

} // namespace
