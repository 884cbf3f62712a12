pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Teko

// One item of the sidebar: a 44-pixel pill with its icon and label, accent-tinted while
// selected.
PressArea {
    id: root

    required property string iconName
    property string text
    property bool selected: false

    Layout.fillWidth: true
    implicitWidth: content.implicitWidth + 28
    implicitHeight: 44

    Accessible.role: Accessible.Button
    Accessible.name: root.text
    Accessible.selectable: true
    Accessible.selected: root.selected

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: root.selected ? Theme.accentSoft : (root.hovered ? Theme.surfaceAlt : "transparent")
    }

    FocusRing {
        target: root
        radius: root.height / 2
    }

    Row {
        id: content

        x: 14
        height: root.height
        spacing: 12

        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: root.iconName
            size: 20
            color: root.selected ? Theme.accentText : Theme.textSecondary
        }

        AppText {
            anchors.verticalCenter: parent.verticalCenter
            style: "body15"
            text: root.text
            color: root.selected ? Theme.accentText : Theme.textSecondary
            font.weight: root.selected ? Font.DemiBold : Font.Medium
        }
    }
}
