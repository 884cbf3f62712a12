#pragma once
// The engine of the connection screen: follows the application state's connection status,
// counts the connected time from the tunnel's own start (so it survives a change of shell),
// shows the live transfer rates and their last minute, toggles the tunnel when the power
// button is activated, and shows the short messages (snack bars) for connection errors,
// tunnel errors and the state's notices, one after another, each for a few seconds.

#include "power_state.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

class AppStateView;
class QTimer;
class VpnTraffic;

class ConnectionTicker : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("state/gui/app_state_view.h")
    QML_ELEMENT
    Q_PROPERTY(AppStateView* appState READ appState WRITE setAppState NOTIFY appStateChanged FINAL)
    Q_PROPERTY(bool desktop READ desktop WRITE setDesktop NOTIFY desktopChanged FINAL)
    Q_PROPERTY(int powerState READ powerState NOTIFY powerStateChanged FINAL)
    Q_PROPERTY(int elapsed READ elapsed NOTIFY elapsedChanged FINAL)
    Q_PROPERTY(qreal downloadRate READ downloadRate NOTIFY ratesChanged FINAL)
    Q_PROPERTY(qreal uploadRate READ uploadRate NOTIFY ratesChanged FINAL)
    Q_PROPERTY(QList<qreal> downloadHistory READ downloadHistory NOTIFY historyChanged FINAL)
    Q_PROPERTY(QList<qreal> uploadHistory READ uploadHistory NOTIFY historyChanged FINAL)
    Q_PROPERTY(QString snackText READ snackText NOTIFY snackTextChanged FINAL)

public:
    static constexpr int historyLength = 60;
    static constexpr std::chrono::milliseconds defaultSnackDuration{4000};
    static constexpr std::chrono::milliseconds tickInterval{1000};

    explicit ConnectionTicker(QObject* parent = nullptr);
    ~ConnectionTicker() override;

    AppStateView* appState() const { return _view; }
    // Follows the new view's state from now on and stops following the old one.
    void setAppState(AppStateView* view);
    bool desktop() const { return _desktop; }
    void setDesktop(bool desktop);

    int powerState() const { return _powerState; }
    // Whole seconds since the connection started; 0 while not connected.
    int elapsed() const { return _elapsed; }
    // Megabits per second of the last traffic sample; 0 while not connected.
    qreal downloadRate() const { return _downloadRate; }
    qreal uploadRate() const { return _uploadRate; }
    // One sample a second while connected, oldest first, at most historyLength.
    const QList<qreal>& downloadHistory() const { return _downloadHistory; }
    const QList<qreal>& uploadHistory() const { return _uploadHistory; }
    // The message shown now ("" when none).
    QString snackText() const { return _snackText; }
    // Messages waiting behind the one shown.
    int pendingSnacks() const { return int(_snackQueue.size()); }

    // How long each message stays (tests shorten it).
    void setSnackDuration(std::chrono::milliseconds duration) { _snackDuration = duration; }
    // Queues a message; shown at once when none is on screen.
    void showSnack(const QString& text);

    // Megabits per second of a rate in bytes per second.
    static qreal megabitsPerSecond(qint64 bytesPerSecond);

    // The power button: disconnect, open the add-server sheet, connect, or (connecting)
    // nothing; with no usable server selected, the no-server action.
    Q_INVOKABLE void togglePower();

signals:
    void appStateChanged();
    void desktopChanged();
    void powerStateChanged();
    void elapsedChanged();
    void ratesChanged();
    void historyChanged();
    void snackTextChanged();
    // No server is stored: the add-server sheet should open.
    void addServerRequested();
    // No usable server is selected on the narrow shell: the server list should open.
    void chooseServerRequested();

private:
    void followStatus();
    void subscribeStreams();
    void onTick();
    void onTraffic(const VpnTraffic& traffic);
    void setElapsed(int seconds);
    void setRates(qreal download, qreal upload);
    void clearHistory();
    void nextSnack();
    static QCoro::Task<> connectTunnel(QPointer<ConnectionTicker> self,
                                       QPointer<AppStateView> view);
    static QCoro::Task<> disconnectTunnel(QPointer<ConnectionTicker> self,
                                          QPointer<AppStateView> view);

    QPointer<AppStateView> _view;
    bool _desktop = false;
    int _powerState = PowerState::Empty;
    std::optional<QDateTime> _connectionStart;
    int _elapsed = 0;
    qreal _downloadRate = 0;
    qreal _uploadRate = 0;
    QList<qreal> _downloadHistory;
    QList<qreal> _uploadHistory;
    QTimer* _tick = nullptr;
    QMetaObject::Connection _traffic;
    QMetaObject::Connection _viewChanged;
    QMetaObject::Connection _viewPowerState;
    // The tunnel's errors and the state's notices, kept from the first state on.
    bool _streamsSubscribed = false;

    QString _snackText;
    QQueue<QString> _snackQueue;
    QTimer* _snackTimer = nullptr;
    std::chrono::milliseconds _snackDuration = defaultSnackDuration;
};
