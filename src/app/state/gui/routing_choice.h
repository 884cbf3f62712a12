#pragma once
// The routing settings as the routing screen reads and changes them: the mode and the three
// switches of the application state, each change handed to AppState::setRouting as a copy of
// the current settings with one value different (which stores it and reloads a running tunnel).

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class AppStateView;
class RoutingSettings;

class RoutingChoice : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("state/gui/app_state_view.h")
    QML_ELEMENT

    Q_PROPERTY(AppStateView* appState READ appState WRITE setAppState NOTIFY appStateChanged FINAL)
    // 0 "from subscription", 1 "Russian sites direct" (the order of RoutingMode).
    Q_PROPERTY(int mode READ mode NOTIFY changed FINAL)
    Q_PROPERTY(bool bypassLan READ bypassLan NOTIFY changed FINAL)
    Q_PROPERTY(bool blockAds READ blockAds NOTIFY changed FINAL)
    Q_PROPERTY(bool blockQuic READ blockQuic NOTIFY changed FINAL)

public:
    explicit RoutingChoice(QObject* parent = nullptr);
    ~RoutingChoice() override;

    AppStateView* appState() const { return _view; }
    void setAppState(AppStateView* view);

    int mode() const { return _mode; }
    bool bypassLan() const { return _bypassLan; }
    bool blockAds() const { return _blockAds; }
    bool blockQuic() const { return _blockQuic; }

    // Each sets one value; the value already set changes nothing. An unknown mode is refused.
    Q_INVOKABLE void setMode(int mode);
    Q_INVOKABLE void setBypassLan(bool value);
    Q_INVOKABLE void setBlockAds(bool value);
    Q_INVOKABLE void setBlockQuic(bool value);

signals:
    void appStateChanged();
    // One of the four values changed (in the state, from here or from elsewhere).
    void changed();

private:
    void read();
    void apply(const RoutingSettings& settings);

    QPointer<AppStateView> _view;
    QMetaObject::Connection _stateConnection;
    int _mode = 0;
    bool _bypassLan = true;
    bool _blockAds = false;
    bool _blockQuic = false;
};
