pragma ComponentBehavior: Bound
import QtQuick
import Teko

// A surface card. With `activatable` the whole card is one button; controls inside it keep
// their own clicks.
Rectangle {
    id: root

    property real padding: 16
    property bool activatable: false
    property bool bordered: false
    property string accessibleName
    default property alias content: holder.data

    signal clicked()

    implicitWidth: holder.childrenRect.width + 2 * root.padding
    implicitHeight: holder.childrenRect.height + 2 * root.padding
    radius: 24
    color: Theme.surface
    border.width: root.bordered ? 1 : 0
    border.color: Theme.border
    scale: press.pressed ? 0.99 : 1
    Behavior on scale {
        enabled: !Theme.reducedMotion
        NumberAnimation { duration: 120 }
    }

    PressArea {
        id: press
        objectName: "cardControl"
        anchors.fill: parent
        visible: root.activatable
        enabled: root.activatable
        onClicked: root.clicked()
        Accessible.role: Accessible.Button
        Accessible.name: root.accessibleName

        Rectangle {
            anchors.fill: parent
            radius: root.radius
            color: Theme.text
            opacity: press.pressed ? 0.06 : (press.hovered ? 0.03 : 0)
        }
    }

    Item {
        id: holder
        anchors.fill: parent
        anchors.margins: root.padding
    }

    FocusRing {
        target: press
        radius: root.radius
    }
}
