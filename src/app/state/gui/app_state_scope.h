#pragma once
// Makes the application state's view reachable from every screen below it:
// `AppStateScope.appState` from any object under the scope. Looking it up with no scope
// above is a programming error and fails loudly with a JavaScript error naming the caller.

#include "scope_attached.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class AppStateView;
class AppStateScopeAttached;

class AppStateScope : public QQuickItem {
    Q_OBJECT
    Q_MOC_INCLUDE("state/gui/app_state_view.h")
    Q_PROPERTY(AppStateView* appState READ appState WRITE setAppState NOTIFY appStateChanged FINAL)
    QML_ELEMENT
    QML_ATTACHED(AppStateScopeAttached)
public:
    explicit AppStateScope(QQuickItem* parent = nullptr);

    AppStateView* appState() const { return _appState; }
    void setAppState(AppStateView* appState);

    static AppStateScopeAttached* qmlAttachedProperties(QObject* object);

signals:
    void appStateChanged();

private:
    QPointer<AppStateView> _appState;
};

class AppStateScopeAttached : public ScopeAttached {
    Q_OBJECT
    Q_MOC_INCLUDE("state/gui/app_state_view.h")
    Q_PROPERTY(AppStateView* appState READ appState NOTIFY appStateChanged FINAL)
    QML_ANONYMOUS
public:
    explicit AppStateScopeAttached(QObject* attachee);

    // The view of the nearest scope above; raises a JavaScript error when there is none.
    AppStateView* appState();

signals:
    void appStateChanged();
};
