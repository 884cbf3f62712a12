#pragma once
// The account's states for the screenshot driver: the account page, the sign-out question,
// the purchase sheet through its stages (choices, a method below its minimum, the promo
// code, the wait, paid, not confirmed, renewal) and the location sheet, all against the
// stand-in account service on 127.0.0.1 with an account controller like the root's.

#include "account_fixture.h"
#include "window_fixture.h"

#include "account_service.h"
#include "memory_secret_store.h"

#include "features/account/account_controller.h"
#include "features/subscriptions/subscription.h"

#include <QTcpServer>
#include <QUrlQuery>

#include <functional>

namespace AccountShots {

using namespace std::chrono_literals;

inline AccountService::Key key(qint64 id, const QString& name, const QString& location,
                               const QString& country, int days, int port) {
    AccountService::Key key;
    key.id = id;
    key.name = name;
    key.location = location;
    key.country = country;
    // Zero days leaves expiryAt unset, as for key 7; 2 days gives the current UTC time plus two
    // days as an ISO string.
    if (days != 0) {
        key.expiryAt = QDateTime::currentDateTimeUtc().addDays(days).toString(Qt::ISODate);
    }
    // The link is named after the location, or "Server" when that is empty, so a key without a
    // place still carries a named link.
    key.links << StateFixture::link(location.isEmpty() ? QStringLiteral("Server") : location, port);
    return key;
}

// A plan that leaves out gb gets totalGB 0; of the plans below, p7 alone sets it, to 50.
inline AccountService::Plan plan(const QString& id, qint64 days, double price, qint64 gb = 0) {
    AccountService::Plan plan;
    plan.id = id;
    plan.days = days;
    plan.price = price;
    plan.totalGB = gb;
    return plan;
}

// `take(name)` saves the window as it is now.
inline void run(WindowFixture::Window& window, const std::function<void(const QString&)>& take) {
    using WindowFixture::await;
    // Declared before the account, so it is destroyed after it: the controller's openUrl callback
    // keeps references to the service and to the list of opened pages.
    AccountService service;
    QTcpServer listener;
    listener.listen(QHostAddress::LocalHost);
    AccountService::Key work = key(5, QStringLiteral("Work laptop"), QStringLiteral("Frankfurt"),
                                   QStringLiteral("🇩🇪 Germany"), 2, 24001);
    // The same flag string as the first value of the first place below, which ties key 5 to
    // Frankfurt.
    work.locationKey = QStringLiteral("🇩🇪");
    service.addKey(work);
    service.addKey(
        key(6, QString(), QStringLiteral("Helsinki"), QStringLiteral("🇫🇮 Finland"), 40, 24011));
    AccountService::Key ad = key(7, QString(), QString(), QString(), 0, 24021);
    ad.isAd = true;
    service.addKey(ad);
    service.setPlans({plan("p90", 90, 799), plan("p7", 7, 30, 50), plan("p30", 30, 299),
                      plan("p14", 14, 149.5)});
    service.setPlaces({{QStringLiteral("🇩🇪"), QStringLiteral("Frankfurt"),
                        QStringLiteral("🇩🇪 Germany"), QStringLiteral("127.0.0.2")},
                       {QStringLiteral("🇫🇮"), QStringLiteral("Helsinki"),
                        QStringLiteral("🇫🇮 Finland"), QStringLiteral("127.0.0.1")},
                       {QStringLiteral("🇳🇱"), QStringLiteral("Amsterdam"),
                        QStringLiteral("🇳🇱 Netherlands"), QStringLiteral("127.0.0.1")},
                       {QStringLiteral("lv"), QString(), QStringLiteral("Latvia"), QString()}});
    service.setPaymentOutcome(AccountService::PaymentOutcome::pending);
    service.setUser(R"({"id":7,"name":"Anna Petrova"})");

    MemorySecretStore secrets;
    QStringList opened;
    const std::unique_ptr<AccountController> account =
        useStandInAccount(window, service, secrets, opened);

    // Gives up after 15 seconds with a line on stderr and carries on, so one missing state does
    // not end the run.
    const auto waitFor = [](const std::function<bool()>& condition) {
        if (!QTest::qWaitFor(condition, 15000)) {
            std::fprintf(stderr, "waited in vain\n");
        }
    };
    // Looks the object up afresh on each call and gives null when the window holds none of that
    // name; closeSheets takes that null as the sign that a sheet is gone.
    const auto sheetObject = [&](const char* name) {
        return window.view().rootObject()->findChild<QObject*>(QString::fromLatin1(name));
    };
    // Each click lets the layout settle first, so it lands where the control is drawn.
    const auto click = [&](const char* name) {
        QTest::qWait(250);
        window.click(QString::fromLatin1(name));
    };
    const auto closeSheets = [&] {
        window.key(Qt::Key_Escape);
        waitFor([&] { return !sheetObject("purchaseSheet") && !sheetObject("locationSheet"); });
        QTest::qWait(300);
    };

    // Signed in through the Account item (or the home header's account button, narrow).
    account->openAccount();
    waitFor([&] { return window.isShown(QStringLiteral("accountScreen")) && !account->syncing(); });
    // Item names end in the key's id, so this waits for the row of key 7, the last one added.
    waitFor([&] { return window.isShown(QStringLiteral("accountKey7")); });
    QTest::qWait(4200); // the sign-in's snack is gone
    take(QStringLiteral("account"));

    click("accountSignOut");
    waitFor([&] { return window.isShown(QStringLiteral("signOutConfirm")); });
    take(QStringLiteral("account-signout"));
    // Cancelled, not confirmed: the stages below need the account to stay signed in.
    click("signOutCancel");
    QTest::qWait(300);

    click("accountBuyKey");
    waitFor([&] { return window.isShown(QStringLiteral("purchasePay")); });
    take(QStringLiteral("purchase"));

    click("purchasePlan0");
    click("purchaseMethodCard");
    waitFor([&] { return window.isShown(QStringLiteral("purchaseMinimumNote")); });
    take(QStringLiteral("purchase-minimum"));

    click("purchaseMethodPromo");
    waitFor([&] { return window.isShown(QStringLiteral("purchasePromoField")); });
    click("purchasePromoField");
    // The code is typed but not submitted; the picture shows the filled field.
    window.type(QStringLiteral("spring"));
    take(QStringLiteral("purchase-promo"));

    click("purchaseMethodSbp");
    click("purchasePlan2");
    // The polling limits belong to the sheet's flow object and are set before Pay is clicked. With
    // the outcome still pending, the wait ends at the 1500 limit, which must stay longer than the
    // 900 ms the driver's take() lets pass before grabbing, or the waiting picture would already
    // show the result.
    QObject* flow = sheetObject("purchaseSheet")->property("flow").value<QObject*>();
    flow->setProperty("pollInterval", 100);
    flow->setProperty("pollLimit", 1500);
    click("purchasePay");
    waitFor([&] { return window.isShown(QStringLiteral("purchaseWaiting")); });
    take(QStringLiteral("purchase-waiting"));
    waitFor([&] {
        return window.text(QStringLiteral("purchaseResultTitle")).size() > 0 &&
               window.isShown(QStringLiteral("purchaseResult"));
    });
    take(QStringLiteral("purchase-timeout"));
    closeSheets();

    HttpTestServer::Response refused;
    refused.status = 400;
    refused.body = R"({"message":"Payments are paused for maintenance"})";
    service.script("/api/app/payments", refused);
    click("accountBuyKey");
    waitFor([&] { return window.isShown(QStringLiteral("purchasePay")); });
    click("purchasePay");
    waitFor([&] { return !window.text(QStringLiteral("purchaseSnack")).isEmpty(); });
    take(QStringLiteral("purchase-failed"));
    // Removes the scripted 400, which would otherwise refuse the renewal's payment too.
    service.script("/api/app/payments", std::nullopt);
    closeSheets();

    service.setPaymentOutcome(AccountService::PaymentOutcome::paid, 1);
    click("accountKeyRenew5");
    waitFor([&] { return window.isShown(QStringLiteral("purchasePay")); });
    take(QStringLiteral("purchase-renew"));
    // The sheet has been closed and opened again since the timeout stage, so its flow is given the
    // short interval once more.
    sheetObject("purchaseSheet")
        ->property("flow")
        .value<QObject*>()
        ->setProperty("pollInterval", 100);
    click("purchasePay");
    waitFor([&] { return window.isShown(QStringLiteral("purchaseResult")); });
    take(QStringLiteral("purchase-paid"));
    closeSheets();

    // The id is derived from key 5's subscription URL, so the sheet gets the key and its
    // subscription as a matching pair.
    const QString subscription = Subscription::idForUrl(service.subscriptionUrl(5));
    window.app().openSheet(QStringLiteral("location"), {{"keyId", 5},
                                                        {"subscriptionId", subscription},
                                                        {"probePort", int(listener.serverPort())}});
    waitFor([&] { return window.isShown(QStringLiteral("locationFastest")); });
    QObject* locations = sheetObject("locationSheet")->property("flow").value<QObject*>();
    // The picture waits until probing is over, so it shows settled results.
    waitFor([&] { return !locations->property("probing").toBool(); });
    take(QStringLiteral("location"));
    closeSheets();

    // Detaches the controller before the local unique_ptr destroys it, since the caller's window
    // lives on after this function returns.
    window.app().useAccount(nullptr);
}

} // namespace AccountShots
