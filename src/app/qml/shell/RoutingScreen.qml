pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Teko

// The routing page: page 1 of the desktop shell, or pushed from Settings (then with the way
// back and its own background). Its options arrive with the routing screen itself.
Rectangle {
    id: root

    property bool openedFromSettings: false

    objectName: "routingScreen"
    color: root.openedFromSettings ? Theme.background : "transparent"

    TabPage {
        anchors.fill: parent

        PageHeader {
            Layout.fillWidth: true
            title: qsTranslate("shell", "Routing")
            backLabel: root.openedFromSettings ? qsTranslate("shell", "Settings") : ""
        }
    }
}
