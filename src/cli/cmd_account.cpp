// tekoctl account status / login / sync / logout: the service account through the same
// controller the window uses, with the token in the system's secure storage between runs.
#include "command.h"

#include "features/account/account_controller.h"
#include "l10n/l10n.h"
#include "services/vpn_service.h"
#include "state/app_state.h"
#include "storage/kv_store.h"
#include "utils/errors.h"

#include <QCoreApplication>
#include <QProcess>
#include <QUrl>

#include <QCoroTask>

#ifdef TEKO_HAVE_KEYCHAIN
#include "platform/qt/keychain_secret_store.h"
#endif

namespace {

// Opens a URL in the browser: the program named by TEKO_BROWSER when set (started with the
// URL as its one argument, no shell in between), else the desktop's opener.
bool openInBrowser(const QUrl& url) {
    QString program = qEnvironmentVariable("TEKO_BROWSER");
    QStringList args{url.toString(QUrl::FullyEncoded)};
    if (program.isEmpty()) {
#ifdef Q_OS_WIN
        program = QStringLiteral("rundll32");
        // rundll32 takes the DLL and its entry point first, so this goes in front of the URL.
        args.prepend(QStringLiteral("url.dll,FileProtocolHandler"));
#else
        program = QStringLiteral("xdg-open");
#endif
    }
    // True means only that the program was started, not that a page opened. Being detached, it may
    // outlive this process.
    return QProcess::startDetached(program, args);
}

// Awaits a command's coroutine and stores its exit code, or prints the exception and stores 1.
// Both paths go on to the quit, without which runLoop would stay in the event loop.
QCoro::Task<> finish(QCoro::Task<int> task, int* code) {
    try {
        *code = co_await std::move(task);
    } catch (const std::exception& error) {
        Cli::err(QStringLiteral("tekoctl: ") + errorText(error) + QLatin1Char('\n'));
        *code = 1;
    }
    // Queued, because a task that never suspends gets here before exec has started; a direct quit
    // would then have no effect and the loop would run on.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
}

int runLoop(QCoro::Task<int> task) {
    // The coroutine writes through a pointer to this local, which stays valid because exec blocks
    // here. Starting at 1 makes a loop that ends before the task count as failed.
    int code = 1;
    QCoro::Task<> runner = finish(std::move(task), &code);
    QCoreApplication::exec();
    return code;
}

QString signedInLine(const AccountController& account) {
    return QStringLiteral("signed in\t") + account.userNameText() + QLatin1Char('\n');
}

QCoro::Task<int> status(AccountController* account) {
    co_await account->load();
    if (!account->signedIn()) {
        Cli::out(QStringLiteral("signed out\n"));
        co_return 0;
    }
    QString text = signedInLine(*account);
    // One line per key with tabs between the word "key", the id and the URL. Signed in without
    // keys, only the first line is printed.
    for (const AccountKey& key : account->keys()) {
        text += QStringLiteral("key\t") + QString::number(key.id) + QLatin1Char('\t') +
                key.subscriptionUrl + QLatin1Char('\n');
    }
    Cli::out(text);
    co_return 0;
}

QCoro::Task<int> login(AccountController* account) {
    co_await account->load();
    const std::optional<QString> result = co_await account->login();
    // Success is judged by the account's state, not by the returned text, which serves only as the
    // error message; without one the sign-in is reported as cancelled.
    if (account->signedIn()) {
        Cli::out(signedInLine(*account));
        co_return 0;
    }
    Cli::err(result.value_or(QStringLiteral("sign-in cancelled")) + QLatin1Char('\n'));
    co_return 1;
}

QCoro::Task<int> sync(AppState* state, AccountController* account) {
    // Loading syncs at once (forced) when signed in, as at the window's start.
    co_await account->load();
    // Counts only subscriptions that came from the account, so others in the state don't show up.
    // Being signed out is not checked here and does not change the exit code.
    qsizetype count = 0;
    for (const Subscription& subscription : state->subscriptions()) {
        count += account->isFromAccount(subscription.id());
    }
    Cli::out(QStringLiteral("subscriptions: ") + QString::number(count) + QLatin1Char('\n'));
    co_return 0;
}

QCoro::Task<int> logout(AccountController* account) {
    co_await account->load();
    co_await account->logout();
    co_return 0;
}

int accountCommand(const QStringList& args) {
    // value(0) gives an empty string when there are no arguments, so this is fine before the size
    // check. "status extra" is refused for its size, an unknown word by the comparisons.
    const QString what = args.value(0);
    if (args.size() != 1 || !(what == QLatin1String("status") || what == QLatin1String("login") ||
                              what == QLatin1String("sync") || what == QLatin1String("logout"))) {
        throw Cli::UsageError{};
    }
#ifdef TEKO_HAVE_KEYCHAIN
    KvStore::init();
    L10n::instance().load();
    // Built in order of dependence: the state takes the VPN service, the controller takes the
    // state and the secrets. As locals they live until runLoop has returned, so the pointers given
    // to the coroutines stay valid.
    VpnService vpn;
    AppState state(vpn);
    KeychainSecretStore secrets(KeychainSecretStore::defaultService(),
                                {QString::fromLatin1(AccountController::tokenKey)});
    AccountPlatform platform;
    platform.openUrl = [](const QUrl& url) {
        // Printed before the browser is tried, so the address can still be opened by hand if none
        // starts.
        Cli::out(QStringLiteral("open: ") + url.toString(QUrl::FullyEncoded) + QLatin1Char('\n'));
        return openInBrowser(url);
    };
    AccountController account(state, secrets, platform);
    if (what == QLatin1String("status")) {
        return runLoop(status(&account));
    }
    if (what == QLatin1String("login")) {
        return runLoop(login(&account));
    }
    if (what == QLatin1String("sync")) {
        return runLoop(sync(&state, &account));
    }
    // Only "logout" can be left, as the check at the top refused every other word.
    return runLoop(logout(&account));
#else
    Cli::err(QStringLiteral("tekoctl: built without secure storage (QtKeychain)\n"));
    return 1;
#endif
}

// A namespace-scope object, constructed during static initialisation rather than by a call from
// this file.
const Cli::Registration accountRegistration({QStringLiteral("account"),
                                             QStringLiteral("status|login|sync|logout"),
                                             accountCommand});

} // namespace
