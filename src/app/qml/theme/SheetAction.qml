pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Teko

// A full-width action line of a sheet. While busy a spinner replaces the icon and the action
// does nothing.
Item {
    id: root

    property string iconName
    property string text
    property bool danger: false
    property bool topBorder: false
    property bool busy: false

    signal clicked()

    readonly property color _ink: root.danger ? Theme.dangerText : Theme.accentText

    width: parent ? parent.width : implicitWidth
    implicitWidth: 320
    implicitHeight: Math.max(52, label.implicitHeight + 24)

    Rectangle {
        visible: root.topBorder
        width: parent.width
        height: 1
        color: Theme.border
    }

    AbstractButton {
        id: control
        objectName: "sheetActionControl"
        anchors.fill: parent
        enabled: !root.busy
        focusPolicy: Qt.StrongFocus
        hoverEnabled: true
        onClicked: root.clicked()
        Accessible.role: Accessible.Button
        Accessible.name: root.text
        Accessible.onPressAction: root.clicked()
        background: Rectangle {
            radius: 12
            color: Theme.text
            opacity: control.pressed ? 0.06 : (control.hovered ? 0.03 : 0)
        }
        contentItem: null
    }

    Item {
        anchors.fill: parent
        Spinner {
            visible: root.busy
            size: 18
            color: root._ink
            x: 2
            anchors.verticalCenter: parent.verticalCenter
        }
        AppIcon {
            visible: !root.busy && root.iconName.length > 0
            name: root.iconName
            size: 22
            color: root._ink
            anchors.verticalCenter: parent.verticalCenter
        }
        AppText {
            id: label
            anchors.left: parent.left
            anchors.leftMargin: 22 + 14
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            style: "body"
            font.weight: Font.DemiBold
            color: root._ink
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }

    FocusRing {
        target: control
        gap: -2
        radius: 12
    }
}
