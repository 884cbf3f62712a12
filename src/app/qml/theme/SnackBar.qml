pragma ComponentBehavior: Bound
import QtQuick
import Teko

// A one-line message on a dark (light in the dark theme) pill; hidden while the text is empty.
Rectangle {
    id: root

    property string text

    // The last text shown stays while the bar fades out.
    property string _shownText

    onTextChanged: if (root.text.length > 0) root._shownText = root.text
    Component.onCompleted: root._shownText = root.text

    implicitWidth: label.implicitWidth + 32
    implicitHeight: 48
    radius: 16
    color: Theme.text
    opacity: root.text.length > 0 ? 1 : 0
    visible: root.opacity > 0

    Behavior on opacity {
        enabled: !Theme.reducedMotion
        NumberAnimation { duration: 150 }
    }

    Accessible.role: Accessible.AlertMessage
    Accessible.name: root._shownText

    AppText {
        id: label
        objectName: "snackText"
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        verticalAlignment: Text.AlignVCenter
        style: "body15"
        color: Theme.background
        text: root._shownText
        elide: Text.ElideRight
        maximumLineCount: 1
    }
}
