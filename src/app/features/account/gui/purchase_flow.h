#pragma once
// What the purchase sheet shows and does, for QML: it loads the plans (and, for a new key,
// the locations), keeps the choice of location, plan and payment method, creates the
// payment, opens the payment page in the browser and then asks for the payment's status
// every few seconds (and at once when the program comes back to the foreground) until it
// is paid or the wait runs out. It also redeems promo codes. The sheet closes itself on
// closeRequested (the service no longer knows the device).

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include "features/account/account_api.h"

#include <optional>

class AccountController;

class PurchaseFlow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* account READ account WRITE setAccount NOTIFY accountChanged FINAL)
    // The key to renew; -1 (the default) buys a new key.
    Q_PROPERTY(double renewKeyId READ renewKeyId WRITE setRenewKeyId NOTIFY changed FINAL)
    Q_PROPERTY(bool renewing READ renewing NOTIFY changed FINAL)
    // form, creating, waiting, paid, timeout, promoDone
    Q_PROPERTY(QString stage READ stage NOTIFY changed FINAL)
    // True until the plans arrived (or failed: then loadError is set).
    Q_PROPERTY(bool loading READ loading NOTIFY changed FINAL)
    Q_PROPERTY(QString loadError READ loadError NOTIFY changed FINAL)
    // RUB plans priced above 0, shortest first: id, label, days, totalGB, price,
    // discountPercent (0 for none).
    Q_PROPERTY(QVariantList plans READ plans NOTIFY changed FINAL)
    Q_PROPERTY(int selectedPlan READ selectedPlan NOTIFY changed FINAL)
    // New keys only: key, label, country, flagCode ("" unless the key is a flag).
    Q_PROPERTY(QVariantList locations READ locations NOTIFY changed FINAL)
    // "" for the automatic choice.
    Q_PROPERTY(QString selectedLocation READ selectedLocation NOTIFY changed FINAL)
    // 0: SBP, 1: card.
    Q_PROPERTY(int method READ method NOTIFY changed FINAL)
    Q_PROPERTY(int methodMinimum READ methodMinimum NOTIFY changed FINAL)
    Q_PROPERTY(bool promoMode READ promoMode NOTIFY changed FINAL)
    // A plan is chosen and the method takes its price.
    Q_PROPERTY(bool canPay READ canPay NOTIFY changed FINAL)
    // The status checks while waiting, and how long they go on (milliseconds).
    Q_PROPERTY(int pollInterval READ pollInterval WRITE setPollInterval NOTIFY changed FINAL)
    Q_PROPERTY(int pollLimit READ pollLimit WRITE setPollLimit NOTIFY changed FINAL)
public:
    static constexpr int defaultPollInterval = 4000;
    static constexpr int defaultPollLimit = 900000;

    explicit PurchaseFlow(QObject* parent = nullptr);
    ~PurchaseFlow() override;

    QObject* account() const;
    void setAccount(QObject* account);
    double renewKeyId() const { return _renewKeyId ? double(*_renewKeyId) : -1; }
    void setRenewKeyId(double id);
    bool renewing() const { return _renewKeyId.has_value(); }
    QString stage() const;
    bool loading() const { return _loading; }
    QString loadError() const { return _loadError; }
    QVariantList plans() const;
    int selectedPlan() const { return _selectedPlan; }
    QVariantList locations() const;
    QString selectedLocation() const { return _location.value_or(QString()); }
    int method() const { return _method == PaymentMethod::card ? 1 : 0; }
    int methodMinimum() const;
    bool promoMode() const { return _promoMode; }
    bool canPay() const;
    int pollInterval() const { return _pollInterval; }
    void setPollInterval(int ms);
    int pollLimit() const { return _pollLimit; }
    void setPollLimit(int ms) { _pollLimit = ms; }

    // The sorting and preselection of the loaded plans, on their own.
    static QList<Tariff> payablePlans(QList<Tariff> plans);
    static int preselectedPlan(const QList<Tariff>& plans);

    // A whole price as it is, else with one decimal (a point in English, a comma
    // otherwise), and the rouble sign.
    Q_INVOKABLE static QString priceText(double price, const QString& locale);

    // Loads the plans and locations (once).
    Q_INVOKABLE void start();
    Q_INVOKABLE void selectPlan(int index);
    // "" chooses the automatic location.
    Q_INVOKABLE void selectLocation(const QString& key);
    // Leaves the promo mode.
    Q_INVOKABLE void selectMethod(int method);
    Q_INVOKABLE void enterPromo();
    Q_INVOKABLE void pay();
    Q_INVOKABLE void redeem(const QString& code);
    Q_INVOKABLE void openPaymentAgain();
    // A status check now (also run on every tick and on coming back to the foreground).
    Q_INVOKABLE void checkPayment();
    // The sheet is closing: no more checks.
    Q_INVOKABLE void stop();

signals:
    void accountChanged();
    void changed();
    void closeRequested();
    // A failure to show on the sheet (the sheet stays open).
    void message(const QString& text);

private:
    enum class Stage { form, creating, waiting, paid, timeout, promoDone };
    QCoro::Task<> load();
    QCoro::Task<> runPay();
    QCoro::Task<> runRedeem(QString code);
    // After an order or a promo code was sent: a refused session closes the sheet, a
    // failure goes back to the form with its text. True when the request ended so.
    bool endedInFailure(bool unauthorized, const std::optional<QString>& failure);
    QCoro::Task<> runCheck();
    void openPayment();
    void setStage(Stage stage);
    AccountController* controller() const;

    QPointer<AccountController> _account;
    std::optional<qint64> _renewKeyId;
    Stage _stage = Stage::form;
    bool _started = false;
    bool _loading = true;
    QString _loadError;
    QList<Tariff> _plans;
    int _selectedPlan = -1;
    QList<Location> _locations;
    std::optional<QString> _location;
    PaymentMethod _method = PaymentMethod::sbp;
    bool _promoMode = false;
    std::optional<PaymentStart> _payment;
    QDateTime _waitingSince;
    bool _checking = false;
    bool _stopped = false;
    int _pollInterval = defaultPollInterval;
    int _pollLimit = defaultPollLimit;
    QTimer _poll;
};
