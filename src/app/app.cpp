#include "app.h"

#include "platform/qt/qt_window_manager.h"

#include <QQmlEngine>

App::App(QtWindowManager& windows, QObject* parent) : QObject(parent), _windows(windows) {}

QQmlEngine* App::engine() const {
    return _windows.view()->engine();
}

void App::start() {
    _windows.view()->setSource(QUrl(QStringLiteral("qrc:/Teko/qml/App.qml")));
}
