#pragma once
// What the location sheet shows and does, for QML: the locations an account key may move
// to, the TCP connect time from this device to each (port 443 of its ping host), the
// fastest of them, and the move itself (then the key's subscription is refreshed, so its
// servers change at once). The sheet closes itself on closeRequested.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include "features/account/account_api.h"

#include <optional>

class AccountController;

class LocationFlow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* account READ account WRITE setAccount NOTIFY accountChanged FINAL)
    Q_PROPERTY(double keyId READ keyId WRITE setKeyId NOTIFY changed FINAL)
    Q_PROPERTY(QString subscriptionId MEMBER _subscriptionId NOTIFY changed FINAL)
    // The key's present location (from the account's keys).
    Q_PROPERTY(QString currentLocation READ currentLocation NOTIFY changed FINAL)
    // The switchable locations: key, title (label, else country), countryCode, hasPing.
    Q_PROPERTY(QVariantList locations READ locations NOTIFY changed FINAL)
    // location key → milliseconds (negative: no answer).
    Q_PROPERTY(QVariantMap results READ results NOTIFY changed FINAL)
    Q_PROPERTY(bool loading READ loading NOTIFY changed FINAL)
    Q_PROPERTY(bool probing READ probing NOTIFY changed FINAL)
    Q_PROPERTY(QString error READ error NOTIFY changed FINAL)
    // The location being applied; "" when none.
    Q_PROPERTY(QString applying READ applying NOTIFY changed FINAL)
    // The location with the smallest answered time; "" while none answered.
    Q_PROPERTY(QString fastest READ fastest NOTIFY changed FINAL)
    // The port the ping hosts are probed on (443; tests point it at their own listeners).
    Q_PROPERTY(int probePort MEMBER _probePort NOTIFY changed FINAL)
public:
    explicit LocationFlow(QObject* parent = nullptr);
    ~LocationFlow() override;

    QObject* account() const;
    void setAccount(QObject* account);
    double keyId() const { return double(_keyId); }
    void setKeyId(double id);
    QString currentLocation() const;
    QVariantList locations() const;
    QVariantMap results() const;
    bool loading() const { return _loading; }
    bool probing() const { return _probing; }
    QString error() const { return _error; }
    QString applying() const { return _applying.value_or(QString()); }
    QString fastest() const;

    // The fastest of `locations` by `results`: the smallest result of 0 or more, the earlier
    // on a tie; nothing without one.
    static std::optional<QString> fastestOf(const QList<Location>& locations,
                                            const QHash<QString, int>& results);

    // Loads the locations and probes them (once).
    Q_INVOKABLE void start();
    Q_INVOKABLE void choose(const QString& key);
    Q_INVOKABLE void chooseFastest();

signals:
    void accountChanged();
    void changed();
    void closeRequested();
    // A failure to show on the sheet (the sheet stays open).
    void message(const QString& text);

private:
    QCoro::Task<> load();
    QCoro::Task<> probe();
    QCoro::Task<> apply(Location location);
    static QString titleOf(const Location& location);

    QPointer<AccountController> _account;
    qint64 _keyId = -1;
    QString _subscriptionId;
    QList<Location> _locations;
    QHash<QString, int> _results;
    bool _started = false;
    bool _loading = true;
    bool _probing = false;
    QString _error;
    std::optional<QString> _applying;
    int _probePort = 443;
};
