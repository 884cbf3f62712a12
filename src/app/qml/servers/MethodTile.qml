pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Teko

// A 124-pixel card of the add-server sheet: an icon in a 48-pixel circle over its label;
// the whole card is one button, dimmed and unusable while disabled.
AbstractButton {
    id: root

    property string iconName

    implicitHeight: 124
    implicitWidth: 160
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    opacity: root.enabled ? 1 : 0.5
    scale: root.pressed ? 0.99 : 1

    Accessible.role: Accessible.Button
    Accessible.name: root.text
    Accessible.onPressAction: root.clicked()

    background: Rectangle {
        radius: 24
        color: Theme.surface
        border.width: 1
        border.color: Theme.border

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Theme.text
            opacity: root.pressed ? 0.06 : (root.hovered ? 0.03 : 0)
        }
    }

    contentItem: Item {
        Column {
            anchors.centerIn: parent
            spacing: 10

            IconCircle {
                anchors.horizontalCenter: parent.horizontalCenter
                iconName: root.iconName
                size: 48
            }

            AppText {
                anchors.horizontalCenter: parent.horizontalCenter
                style: "body15"
                font.weight: Font.DemiBold
                text: root.text
            }
        }
    }

    FocusRing {
        target: root
        radius: 24
    }
}
