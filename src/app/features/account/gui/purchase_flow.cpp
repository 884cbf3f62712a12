/*
 * Runs the purchase sheet of an account key as a set of stages. A payment goes from form through
 * creating and waiting to paid or timeout; a promo code goes from form through creating to
 * promoDone, and a failed request returns to form. While waiting, both the timer and the return of
 * the application to the foreground call checkPayment(), which asks for the order's status.
 * start() loads plans and locations once, so the account and any key to renew have to be set
 * before it.
 */
#include "features/account/gui/purchase_flow.h"

#include "features/account/account_controller.h"
#include "features/profiles/flag_emoji.h"
#include "utils/async.h"
#include "utils/errors.h"

#include <QGuiApplication>
#include <QUrl>

#include <algorithm>
#include <cmath>

PurchaseFlow::PurchaseFlow(QObject* parent) : QObject(parent) {
    _poll.setInterval(_pollInterval);
    connect(&_poll, &QTimer::timeout, this, &PurchaseFlow::checkPayment);
    // Back from the browser: the payment may have gone through meanwhile.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive) {
                    checkPayment();
                }
            });
}

PurchaseFlow::~PurchaseFlow() = default;

QObject* PurchaseFlow::account() const {
    return _account;
}

void PurchaseFlow::setAccount(QObject* account) {
    AccountController* controller = qobject_cast<AccountController*>(account);
    if (controller == _account) {
        return;
    }
    _account = controller;
    emit accountChanged();
}

AccountController* PurchaseFlow::controller() const {
    return _account;
}

void PurchaseFlow::setRenewKeyId(double id) {
    // A negative id means a new key: -1 becomes nullopt, while 0 and above are taken as key ids.
    const std::optional<qint64> key = id >= 0 ? std::optional<qint64>(qint64(id)) : std::nullopt;
    if (key != _renewKeyId) {
        _renewKeyId = key;
        // Renewal and promo mode exclude each other: this leaves promo mode, and enterPromo()
        // refuses to enter it while a key is set.
        if (_renewKeyId) {
            _promoMode = false;
        }
        emit changed();
    }
}

void PurchaseFlow::setPollInterval(int ms) {
    // At least 1 ms, since a QTimer with interval 0 fires on every pass of the event loop.
    _pollInterval = std::max(1, ms);
    _poll.setInterval(_pollInterval);
}

QString PurchaseFlow::stage() const {
    switch (_stage) {
    case Stage::form:
        return QStringLiteral("form");
    case Stage::creating:
        return QStringLiteral("creating");
    case Stage::waiting:
        return QStringLiteral("waiting");
    case Stage::paid:
        return QStringLiteral("paid");
    case Stage::timeout:
        return QStringLiteral("timeout");
    case Stage::promoDone:
        return QStringLiteral("promoDone");
    }
    return {};
}

void PurchaseFlow::setStage(Stage stage) {
    _stage = stage;
    emit changed();
}

// Keeps rouble plans with a price above zero, shortest first. Writing the test as !(price > 0)
// drops a NaN price as well, and the stable sort leaves plans of equal length in the order they
// came.
QList<Tariff> PurchaseFlow::payablePlans(QList<Tariff> plans) {
    plans.removeIf([](const Tariff& plan) {
        return plan.currency != QStringLiteral("RUB") || !(plan.price > 0);
    });
    std::stable_sort(plans.begin(), plans.end(),
                     [](const Tariff& a, const Tariff& b) { return a.days < b.days; });
    return plans;
}

// Takes the first 30-day plan, else index 0, which is the shortest after payablePlans(). Plans of
// 7, 30 and 90 days give 1, plans of 7 and 90 give 0, and an empty list gives -1, which canPay()
// rejects.
int PurchaseFlow::preselectedPlan(const QList<Tariff>& plans) {
    for (int i = 0; i < plans.size(); ++i) {
        if (plans.at(i).days == 30) {
            return i;
        }
    }
    return plans.isEmpty() ? -1 : 0;
}

QVariantList PurchaseFlow::plans() const {
    QVariantList list;
    for (const Tariff& plan : _plans) {
        list.append(
            QVariantMap{{QStringLiteral("id"), plan.id},
                        {QStringLiteral("label"), plan.label},
                        {QStringLiteral("days"), plan.days},
                        {QStringLiteral("totalGB"), plan.totalGB},
                        {QStringLiteral("price"), plan.price},
                        {QStringLiteral("discountPercent"), plan.discountPercent.value_or(0)}});
    }
    return list;
}

QVariantList PurchaseFlow::locations() const {
    QVariantList list;
    for (const Location& location : _locations) {
        list.append(QVariantMap{
            {QStringLiteral("key"), location.key},
            {QStringLiteral("label"), location.label},
            {QStringLiteral("country"), location.country},
            {QStringLiteral("flagCode"), codeFromFlag(location.key).value_or(QString())}});
    }
    return list;
}

QString PurchaseFlow::priceText(double price, const QString& locale) {
    const QString rouble = QStringLiteral(" \u20BD");
    // Whole prices are shown without decimals; the 1e15 bound keeps the cast well inside qint64.
    if (price == std::floor(price) && std::abs(price) < 1e15) {
        return QString::number(qint64(price)) + rouble;
    }
    // Other prices get one decimal, with a comma unless the locale starts with "en": 149.5 becomes
    // "149.5 ₽" in English and "149,5 ₽" elsewhere.
    QString text = QString::number(price, 'f', 1);
    if (!locale.startsWith(QStringLiteral("en"))) {
        text.replace(QLatin1Char('.'), QLatin1Char(','));
    }
    return text + rouble;
}

int PurchaseFlow::methodMinimum() const {
    return PaymentMethods::minimumRub(_method);
}

bool PurchaseFlow::canPay() const {
    // The range test has to come first, because at() must not be called with -1 or an index past
    // the end.
    return _selectedPlan >= 0 && _selectedPlan < _plans.size() &&
           PaymentMethods::allows(_method, _plans.at(_selectedPlan));
}

void PurchaseFlow::start() {
    if (_started) {
        return;
    }
    _started = true;
    detach(load());
}

QCoro::Task<> PurchaseFlow::load() {
    QPointer<PurchaseFlow> self(this);
    AccountController* account = controller();
    if (!account) {
        co_return;
    }
    // A renewal offers no choice of location, and runPay() sends none for it.
    const bool withLocations = !_renewKeyId;
    // Both requests go out at once.
    QCoro::Task<QList<Tariff>> plansTask = account->tariffs();
    std::optional<QCoro::Task<QList<Location>>> locationsTask;
    if (withLocations) {
        locationsTask.emplace(account->locations());
    }
    bool unauthorized = false;
    std::optional<QString> failure;
    QList<Tariff> plans;
    QList<Location> locations;
    try {
        plans = co_await std::move(plansTask);
    } catch (const AccountUnauthorized&) {
        unauthorized = true;
    } catch (...) {
        failure = currentErrorText();
    }
    // Awaited even when the plans failed, so that a lost sign-in reported by either request closes
    // the sheet.
    if (locationsTask) {
        try {
            locations = co_await std::move(*locationsTask);
        } catch (const AccountUnauthorized&) {
            unauthorized = true;
        } catch (...) {
            // The first error is the one shown. Failed locations alone also count as a load error,
            // and then the plans are not filled in either.
            if (!failure) {
                failure = currentErrorText();
            }
        }
    }
    if (!self) {
        co_return;
    }
    if (unauthorized) {
        emit closeRequested();
        co_return;
    }
    _loading = false;
    if (failure) {
        _loadError = *failure;
    } else {
        _plans = payablePlans(plans);
        // The index refers to the filtered and sorted _plans, not to the list the service sent.
        _selectedPlan = preselectedPlan(_plans);
        _locations = locations;
    }
    emit changed();
}

void PurchaseFlow::selectPlan(int index) {
    if (index >= 0 && index < _plans.size() && index != _selectedPlan) {
        _selectedPlan = index;
        emit changed();
    }
}

void PurchaseFlow::selectLocation(const QString& key) {
    // An empty key clears the choice, and the service then gets no location at all.
    _location = key.isEmpty() ? std::nullopt : std::optional<QString>(key);
    emit changed();
}

void PurchaseFlow::selectMethod(int method) {
    // 1 selects the card; every other number falls back to sbp.
    _method = method == 1 ? PaymentMethod::card : PaymentMethod::sbp;
    _promoMode = false;
    emit changed();
}

void PurchaseFlow::enterPromo() {
    if (!_renewKeyId) {
        _promoMode = true;
        emit changed();
    }
}

void PurchaseFlow::pay() {
    if (_stage != Stage::form || _promoMode || !canPay() || !controller()) {
        return;
    }
    // The stage changes before the coroutine starts, so a second press no longer finds the form
    // stage and cannot create another order.
    setStage(Stage::creating);
    detach(runPay());
}

QCoro::Task<> PurchaseFlow::runPay() {
    QPointer<PurchaseFlow> self(this);
    AccountController* account = controller();
    // Copied before the wait; pay() has just checked the index through canPay().
    const Tariff plan = _plans.at(_selectedPlan);
    const std::optional<QString> location = _renewKeyId ? std::nullopt : _location;
    bool unauthorized = false;
    std::optional<QString> failure;
    std::optional<PaymentStart> payment;
    try {
        payment = co_await account->createPayment(location, _method, plan.id, _renewKeyId);
    } catch (const AccountUnauthorized&) {
        unauthorized = true;
    } catch (...) {
        failure = currentErrorText();
    }
    // After stop() a late answer neither opens the browser nor starts the timer.
    if (!self || _stopped) {
        co_return;
    }
    if (endedInFailure(unauthorized, failure)) {
        co_return;
    }
    // The order and the start time are stored before the waiting stage is announced, because
    // checkPayment() and the time limit in runCheck() depend on them.
    _payment = payment;
    _waitingSince = QDateTime::currentDateTime();
    setStage(Stage::waiting);
    _poll.start();
    openPayment();
}

void PurchaseFlow::openPayment() {
    // No browser view inside the program: the payment page opens in the system's browser.
    if (_payment && _account) {
        _account->openExternal(QUrl(_payment->url));
    }
}

void PurchaseFlow::openPaymentAgain() {
    if (_stage == Stage::waiting) {
        openPayment();
    }
}

void PurchaseFlow::checkPayment() {
    // _checking allows one status request at a time, as a timer tick and a return to the window
    // can come close together.
    if (!_payment || _checking || _stage != Stage::waiting || _stopped || !_account) {
        return;
    }
    _checking = true;
    detach(runCheck());
}

QCoro::Task<> PurchaseFlow::runCheck() {
    QPointer<PurchaseFlow> self(this);
    QPointer<AccountController> account = _account;
    std::optional<QString> status;
    try {
        status = co_await account->paymentStatus(_payment->orderId);
    } catch (...) {
        // The next tick asks again.
    }
    if (!self) {
        co_return;
    }
    // Cleared before any early return below, otherwise later ticks would be turned away.
    _checking = false;
    if (_stopped || _stage != Stage::waiting) {
        co_return;
    }
    // A failed request leaves status empty, which equals no text, so it is treated like an unpaid
    // order and goes on to the time limit.
    if (status == QStringLiteral("paid")) {
        _poll.stop();
        if (account) {
            // The forced sync comes before the paid stage, so that the controller has had the
            // chance to fetch the new or renewed key when the sheet reports success.
            co_await account->sync(true);
            if (!self) {
                co_return;
            }
        }
        setStage(Stage::paid);
        co_return;
    }
    // Checked only after an answer, so a payment reported by a late request still counts as paid
    // even past the limit.
    if (_waitingSince.msecsTo(QDateTime::currentDateTime()) > _pollLimit) {
        _poll.stop();
        setStage(Stage::timeout);
    }
}

void PurchaseFlow::redeem(const QString& code) {
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty() || _stage != Stage::form || !_promoMode || !controller()) {
        return;
    }
    setStage(Stage::creating);
    detach(runRedeem(trimmed));
}

// Redeems the code for the chosen location, then syncs so the key it brought can appear. The
// promoDone stage waits for both.
QCoro::Task<> PurchaseFlow::runRedeem(QString code) {
    QPointer<PurchaseFlow> self(this);
    QPointer<AccountController> account = _account;
    bool unauthorized = false;
    std::optional<QString> failure;
    try {
        co_await account->redeemPromo(code, _location);
        if (account) {
            co_await account->sync(true);
        }
    } catch (const AccountUnauthorized&) {
        unauthorized = true;
    } catch (...) {
        failure = currentErrorText();
    }
    if (!self || _stopped) {
        co_return;
    }
    if (endedInFailure(unauthorized, failure)) {
        co_return;
    }
    setStage(Stage::promoDone);
}

// Returns true when the caller has to end. A lost sign-in only asks the sheet to close; another
// failure goes back to the form, with the selections kept, so the user can try again.
bool PurchaseFlow::endedInFailure(bool unauthorized, const std::optional<QString>& failure) {
    if (unauthorized) {
        emit closeRequested();
        return true;
    }
    if (failure) {
        setStage(Stage::form);
        emit message(*failure);
        return true;
    }
    return false;
}

// Requests under way are not cancelled; the coroutines look at _stopped when their answers arrive.
// Nothing here clears the flag, so a stopped flow does not resume polling.
void PurchaseFlow::stop() {
    _stopped = true;
    _poll.stop();
}
