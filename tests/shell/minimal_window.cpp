// The yardsticks of the start-up measurement (scripts/startup.sh), built with the same
// toolchain and flags as the program:
//   minimal_window            the smallest QML window (a Window holding a Rectangle);
//   minimal_window --controls the minimal window of the Qt start-up figures this project is
//                             measured against: Basic style, a Button and a ListView of
//                             1,000 rows.
// With TEKO_QUIT_AFTER_SHOW it prints a line once its first frame is drawn and quits, as
// the program does.
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr const char* bare = R"(import QtQuick
Window {
    width: 420; height: 760; visible: true; title: "minimal"
    Rectangle { anchors.fill: parent; color: "#0d0d0f" }
}
)";

constexpr const char* withControls = R"(import QtQuick
import QtQuick.Controls.Basic
Window {
    width: 420; height: 760; visible: true; title: "minimal"
    Button { id: button; text: "Connect" }
    ListView {
        anchors { top: button.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
        model: 1000
        delegate: Text { required property int index; text: "Server " + index; height: 40 }
    }
}
)";

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const bool controls = argc > 1 && std::strcmp(argv[1], "--controls") == 0;
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(controls ? withControls : bare, QUrl(QStringLiteral("qrc:/minimal.qml")));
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
