#pragma once
// Acts on the links the desktop hands the application (at start and while it runs): every
// link brings the window to the front; imports go to the application state and their result
// is shown as a snack message; a sign-in waits for the account to finish loading and then
// either starts the browser sign-in or says who is signed in.

#include "features/links/deep_link.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class AppState;

// What a sign-in link needs of the account; the root fills these in from the account
// controller. Until `signIn` is set, a sign-in link only brings the window to the front.
struct AccountLinkHooks {
    // Finishes once the account has finished loading and the current frame is drawn; empty:
    // nothing to wait for.
    std::function<QCoro::Task<>()> waitUntilLoaded;
    // The signed-in user's name (empty when none is known), or nothing when not signed in.
    std::function<std::optional<QString>()> signedInName;
    // Runs the browser sign-in; answers the message to show for its outcome (empty: none).
    std::function<QCoro::Task<QString>()> signIn;
    // Starts a forced sync of the account's keys without waiting for it.
    std::function<void()> syncKeys;
};

class DeepLinks final : public QObject {
    Q_OBJECT
public:
    static constexpr int snackMilliseconds = 4000;

    // `reveal` shows and focuses the window; `stillShown` tells whether the interface is
    // still there to show a message (empty: always). `state` must outlive this object.
    DeepLinks(AppState& state, std::function<void()> reveal, std::function<bool()> stillShown,
              QString legacyConnectHost, QObject* parent = nullptr);

    void setAccount(AccountLinkHooks hooks) { _account = std::move(hooks); }

    // Handles one link to its end (the import finished, the sign-in done or skipped).
    QCoro::Task<> handle(QString link);

public slots:
    // Handles a link without waiting for it.
    void open(const QString& link);

signals:
    // A message for the current screen, shown for `milliseconds`.
    void snack(QString text, int milliseconds);
    // The link asked for nothing this program does; `reason` says why (the link is left
    // out of the log: it may carry a key or a token).
    void linkIgnored(QString reason);

private:
    QCoro::Task<> importText(QString text);
    QCoro::Task<> signInFromLink();
    bool stillShown() const { return !_stillShown || _stillShown(); }
    void ignore(const QString& reason);

    AppState& _state;
    std::function<void()> _reveal;
    std::function<bool()> _stillShown;
    QString _legacyConnectHost;
    AccountLinkHooks _account;
    bool _signingIn = false;
};
