#pragma once

// The account controller the window's root would make, but on the stand-in account service:
// its browser records each page it is asked to open and shows the sign-in page to the
// stand-in, which then confirms the challenge the page carries. Shared by the window tests
// that sign in.

#include "account_service.h"
#include "memory_secret_store.h"
#include "window_fixture.h"

#include "features/account/account_controller.h"

#include <QCoreApplication>
#include <QStringList>
#include <QUrlQuery>

#include <chrono>
#include <memory>

namespace WindowFixture {

// Loads the controller and hands it to the open window's root; it must outlive the window
// or be reset first. `opened` collects every page sent to the browser.
inline std::unique_ptr<AccountController> useStandInAccount(Window& window, AccountService& service,
                                                            MemorySecretStore& secrets,
                                                            QStringList& opened) {
    using namespace std::chrono_literals;
    AccountPlatform platform;
    platform.apiBase = service.apiBase();
    platform.consoleBase = service.consoleBase();
    platform.openUrl = [&service, &opened](const QUrl& url) {
        opened << url.toString();
        if (url.path().endsWith(QStringLiteral("/app-login"))) {
            service.confirmChallenge(
                QUrlQuery(url.query()).queryItemValue(QStringLiteral("challenge")));
        }
        return true;
    };
    AccountTimings timings;
    timings.pollInterval = 50ms;
    timings.requestLimit = 5000ms;
    auto account = std::make_unique<AccountController>(window.state(), secrets, platform, timings);
    await(account->load());
    window.app().useAccount(account.get());
    QCoreApplication::processEvents();
    return account;
}

} // namespace WindowFixture
