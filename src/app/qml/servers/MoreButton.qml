pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Teko

// The round 44-pixel button with three dots that opens a subscription's actions.
AbstractButton {
    id: root

    implicitWidth: 44
    implicitHeight: 44
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true

    Accessible.role: Accessible.Button
    Accessible.name: qsTranslate("servers", "Subscription actions")
    Accessible.onPressAction: root.clicked()

    AppToolTip {
        visible: root.hovered
        text: qsTranslate("servers", "Subscription actions")
    }

    background: Rectangle {
        radius: width / 2
        color: root.pressed ? Theme.surfaceAlt : (root.hovered ? Theme.surfaceAlt : "transparent")
    }

    contentItem: Item {
        Row {
            anchors.centerIn: parent
            spacing: 3

            Repeater {
                model: 3

                Rectangle {
                    width: 4
                    height: 4
                    radius: 2
                    color: Theme.textSecondary
                }
            }
        }
    }

    FocusRing {
        target: root
        radius: 22
    }
}
