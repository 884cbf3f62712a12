pragma ComponentBehavior: Bound
import QtQuick
import Teko

// A danger-tinted notice with a clock icon, the message and an action button.
Rectangle {
    id: root

    property string message
    property string actionLabel

    signal actionClicked()

    implicitWidth: 360
    implicitHeight: Math.max(text.implicitHeight, action.visible ? action.height : 0) + 32
    radius: 16
    color: Theme.dangerSoft
    Accessible.role: Accessible.AlertMessage
    Accessible.name: root.message

    AppIcon {
        id: icon
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        name: "clock"
        size: 20
        color: Theme.dangerText
    }
    AppText {
        id: text
        anchors.left: icon.right
        anchors.leftMargin: 12
        anchors.right: action.visible ? action.left : parent.right
        anchors.rightMargin: action.visible ? 12 : 16
        anchors.verticalCenter: parent.verticalCenter
        text: root.message
        style: "small"
        color: Theme.text
        wrapMode: Text.Wrap
    }
    AppButton {
        id: action
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        visible: root.actionLabel.length > 0
        text: root.actionLabel
        variant: "primary"
        size: "md"
        onClicked: root.actionClicked()
    }
}
