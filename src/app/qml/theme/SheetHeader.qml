pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Teko

// A sheet's title, optional subtitle and, when closable, a round close button.
Item {
    id: root

    property string title
    property string subtitle
    property bool closable: true

    signal closeClicked()

    width: parent ? parent.width : implicitWidth
    implicitWidth: 360
    implicitHeight: Math.max(texts.implicitHeight, closeButton.visible ? closeButton.height : 0)

    Column {
        id: texts
        anchors.left: parent.left
        anchors.right: closeButton.visible ? closeButton.left : parent.right
        anchors.rightMargin: closeButton.visible ? 12 : 0
        spacing: 4

        AppText {
            width: parent.width
            text: root.title
            style: "sheet"
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: root.title
        }
        AppText {
            width: parent.width
            visible: root.subtitle.length > 0
            text: root.subtitle
            style: "small"
            color: Theme.textMuted
            wrapMode: Text.Wrap
        }
    }

    AbstractButton {
        id: closeButton
        objectName: "sheetClose"
        anchors.right: parent.right
        anchors.top: parent.top
        visible: root.closable
        width: 30
        height: 30
        focusPolicy: Qt.StrongFocus
        hoverEnabled: true
        onClicked: root.closeClicked()
        Accessible.role: Accessible.Button
        Accessible.name: qsTranslate("theme", "Close")
        Accessible.onPressAction: root.closeClicked()
        AppToolTip {
            visible: closeButton.hovered
            text: qsTranslate("theme", "Close")
        }
        background: Rectangle {
            radius: 15
            color: Theme.surfaceAlt
            opacity: closeButton.pressed ? 0.7 : 1
        }
        contentItem: Item {
            AppIcon {
                anchors.centerIn: parent
                name: "close"
                size: 16
                color: Theme.textSecondary
            }
        }
    }

    FocusRing {
        target: closeButton
        circle: true
    }
}
