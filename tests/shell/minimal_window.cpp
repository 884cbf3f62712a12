// The yardstick of the start-up measurement (scripts/startup.sh): the smallest QML window
// (a Window holding a Rectangle) built with the same toolchain and flags as the program.
// With TEKO_QUIT_AFTER_SHOW it prints a line once its first frame is drawn and quits, as
// the program does.
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\n"
                      "Window { width: 420; height: 760; visible: true; title: \"minimal\"\n"
                      "  Rectangle { anchors.fill: parent; color: \"#0d0d0f\" } }\n",
                      QUrl(QStringLiteral("qrc:/minimal.qml")));
    std::unique_ptr<QObject> root(component.create());
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    if (qEnvironmentVariableIsSet("TEKO_QUIT_AFTER_SHOW")) {
        QObject::connect(
            window, &QQuickWindow::frameSwapped, &app,
            [] {
                std::printf("first frame\n");
                std::fflush(stdout);
                QCoreApplication::quit();
            },
            Qt::SingleShotConnection);
    }
    return QGuiApplication::exec();
}
