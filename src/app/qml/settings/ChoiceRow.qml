pragma ComponentBehavior: Bound
import QtQuick
import Teko

// One of a list of choices: its title (in the accent colour when chosen), an optional
// description that wraps, and a check mark on the chosen one, which is reported as selected.
Item {
    id: root

    property string title
    property string subtitle
    property bool selected: false

    signal activated()

    width: parent ? parent.width : implicitWidth
    implicitWidth: 320
    implicitHeight: Math.max(root.subtitle.length > 0 ? 64 : 56, texts.implicitHeight + 24)

    ChoicePress {
        objectName: root.objectName.length > 0 ? root.objectName + "Press" : ""
        name: root.title
        description: root.subtitle
        selected: root.selected
        onActivated: root.activated()
    }

    Column {
        id: texts

        anchors.left: parent.left
        anchors.right: check.left
        anchors.leftMargin: 16
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

        AppText {
            width: parent.width
            text: root.title
            style: "body"
            color: root.selected ? Theme.accentText : Theme.text
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        AppText {
            width: parent.width
            visible: root.subtitle.length > 0
            text: root.subtitle
            style: "small13"
            lineHeight: 1.3
            color: Theme.textMuted
            wrapMode: Text.Wrap
        }
    }

    CheckMark {
        id: check

        objectName: "choiceCheck"
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        opacity: root.selected ? 1 : 0
        Accessible.ignored: !root.selected
    }
}
