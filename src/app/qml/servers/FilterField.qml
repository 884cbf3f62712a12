pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Teko

// The field above a long server list that narrows it as you type: by name, host, country
// code or protocol. The list itself filters; this only holds the text.
TextField {
    id: root

    implicitHeight: 40
    placeholderText: qsTranslate("servers", "Filter by name, host, country or protocol")
    placeholderTextColor: Theme.textFaint
    color: Theme.text
    font.family: Theme.textFont
    font.pixelSize: 14
    leftPadding: 40
    rightPadding: root.text === "" ? 14 : 40
    selectByMouse: true
    Accessible.role: Accessible.EditableText
    Accessible.name: qsTranslate("servers", "Filter servers")
    Accessible.description: root.placeholderText
    Keys.onEscapePressed: event => {
        if (root.text === "") {
            event.accepted = false;
            return;
        }
        root.clear();
    }

    background: Rectangle {
        radius: height / 2
        color: Theme.surface
        border.width: root.activeFocus ? 2 : 1
        border.color: root.activeFocus ? Theme.accent : Theme.border

        AppIcon {
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            name: "search"
            size: 18
            color: Theme.textMuted
        }
    }

    AbstractButton {
        objectName: root.objectName + "Clear"
        visible: root.text !== ""
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        width: 30
        height: 30
        focusPolicy: Qt.NoFocus
        Accessible.role: Accessible.Button
        Accessible.name: qsTranslate("servers", "Clear filter")
        Accessible.onPressAction: root.clear()
        onClicked: root.clear()
        background: null
        contentItem: Item {
            AppIcon {
                anchors.centerIn: parent
                name: "close"
                size: 14
                color: Theme.textFaint
            }
        }
    }
}
