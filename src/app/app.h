#pragma once
// The root view: creates the long-lived controllers in their order, keeps them for the whole
// run, reacts to the application's lifecycle and the system's locale, and loads the shell.

#include "services/xray/xray_desktop_engine.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>

class AppState;
class AppStateView;
class QJSEngine;
class QQmlEngine;
class QQuickView;
class UiTranslator;
class VpnService;

// Screens reach the root's few actions (the import of a typed key) as the singleton AppRoot.
class App : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AppRoot)
    QML_SINGLETON
public:
    // How often the due subscriptions are refreshed while the program runs.
    static constexpr std::chrono::seconds refreshInterval{1800};

    // The root interface goes into `view`; `engine` is what the tunnel's engine is created
    // with (the platform's folders by default).
    explicit App(QQuickView& view, XrayEngineSettings engine = {}, QObject* parent = nullptr);
    ~App() override;

    // The root whose interface `engine` runs; QML's AppRoot.
    static App* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    // Runs the start-up steps and loads the root interface into the view.
    void start();

    QQmlEngine* engine() const;
    AppState& state() const { return *_state; }
    VpnService& vpn() const { return *_vpn; }
    AppStateView* stateView() const { return _stateView.get(); }
    const QTimer& refreshTimer() const { return _refreshTimer; }

    // Imports a key or a subscription link typed into the add-server sheet; the outcome
    // arrives as importFinished. The sheets of the window call it through the root.
    Q_INVOKABLE void importKey(const QString& text);

signals:
    void importFinished(bool ok, const QString& message);
    // The mouse's back button was pressed over the window; the shell decides what it means.
    void backRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onApplicationStateChanged(Qt::ApplicationState state);
    void refreshDueSubscriptions();
    QCoro::Task<> runImport(QString text);

    // Seams for the controllers that arrive with their own work. Each is called at its
    // place in the start-up order (or on resume) and does nothing yet.
    void startTray();
    void createAccountController();
    void initDeepLinks();
    void createUpdateController();
    void syncAccountOnResume();
    void checkForUpdatesOnResume();

    QQuickView& _view;
    XrayEngineSettings _engineSettings;
    std::unique_ptr<VpnService> _vpn;
    std::unique_ptr<AppState> _state;
    std::unique_ptr<AppStateView> _stateView;
    std::unique_ptr<UiTranslator> _translator;
    QTimer _refreshTimer;
    Qt::ApplicationState _lastApplicationState = Qt::ApplicationActive;
    bool _observing = false;
};
