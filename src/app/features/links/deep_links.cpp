/*
 * Turns each link into an action and runs it as a coroutine, which can be still waiting when this
 * object is destroyed. The window is brought up first, then the link is parsed, and the action
 * decides between ignoring, importing and signing in. The outcome of an import or a sign-in leaves
 * as a snack signal, and only while the interface is still shown. After each wait the code checks
 * that the object still exists before it touches a member.
 */
#include "features/links/deep_links.h"

#include "l10n/l10n.h"
#include "state/app_state.h"
#include "utils/async.h"
#include "utils/errors.h"
#include "utils/logger.h"

#include <QPointer>

DeepLinks::DeepLinks(AppState& state, std::function<void()> reveal,
                     std::function<bool()> stillShown, QString legacyConnectHost, QObject* parent)
    : QObject(parent), _state(state), _reveal(std::move(reveal)),
      _stillShown(std::move(stillShown)), _legacyConnectHost(std::move(legacyConnectHost)) {}

void DeepLinks::open(const QString& link) {
    detach(handle(link));
}

// The link is taken by value, so the coroutine keeps its own copy after open() has returned and
// the caller's string is gone.
QCoro::Task<> DeepLinks::handle(QString link) {
    if (_reveal) {
        try {
            _reveal();
        } catch (const std::exception&) {
            // Bringing the window up is best effort; the link is still handled.
        }
    }
    const DeepLinkAction action = DeepLink::parse(link, _legacyConnectHost);
    switch (action.kind) {
    case DeepLinkKind::none:
        ignore(action.reason);
        break;
    case DeepLinkKind::import:
        co_await importText(action.text);
        break;
    case DeepLinkKind::signIn:
        co_await signInFromLink();
        break;
    }
}

QCoro::Task<> DeepLinks::importText(QString text) {
    QPointer<DeepLinks> self(this);
    const ImportResult result = co_await _state.importKey(std::move(text));
    if (self && stillShown()) {
        emit snack(result.message, snackMilliseconds);
    }
}

QCoro::Task<> DeepLinks::signInFromLink() {
    if (!_account.signIn) {
        ignore(QStringLiteral("sign-in is not available"));
        co_return;
    }
    if (_signingIn) {
        // The browser sign-in of an earlier link is still running.
        ignore(QStringLiteral("a sign-in is already running"));
        co_return;
    }
    // Set before the first wait, so a second link that arrives meanwhile stops at the check above.
    // Each later exit that finds the object alive must clear it, or no further link could sign in.
    _signingIn = true;
    QPointer<DeepLinks> self(this);
    // Copies: the hooks may be replaced while this waits.
    const AccountLinkHooks account = _account;
    QString message;
    try {
        if (account.waitUntilLoaded) {
            co_await account.waitUntilLoaded();
        }
        if (!self) {
            co_return;
        }
        if (!stillShown()) {
            _signingIn = false;
            co_return;
        }
        // No value leads to the browser sign-in. An empty name still means signed in, and the
        // message then uses the default user name.
        const std::optional<QString> name =
            account.signedInName ? account.signedInName() : std::nullopt;
        if (name) {
            const AppLocalizations& s = L10n::instance().s();
            message = s.linkAlreadySignedIn(name->isEmpty() ? s.linkDefaultUserName() : *name);
            if (account.syncKeys) {
                account.syncKeys();
            }
        } else {
            message = co_await account.signIn();
        }
    } catch (const std::exception& error) {
        // A failed wait or sign-in becomes the message to show, and the flag is still cleared
        // below.
        message = errorText(error);
    }
    if (!self) {
        co_return;
    }
    _signingIn = false;
    if (!message.isEmpty() && stillShown()) {
        emit snack(message, snackMilliseconds);
    }
}

void DeepLinks::ignore(const QString& reason) {
    logVpnInfo(QStringLiteral("Ссылка приложения пропущена: ") + reason);
    emit linkIgnored(reason);
}
