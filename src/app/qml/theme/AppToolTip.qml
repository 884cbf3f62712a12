pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Teko

// The tooltip of the buttons: 12-pixel corners, small text, shown after a short hover.
ToolTip {
    id: root

    delay: 500
    padding: 8
    leftPadding: 10
    rightPadding: 10

    contentItem: AppText {
        text: root.text
        style: "small13"
        color: Theme.background
        wrapMode: Text.Wrap
    }
    background: Rectangle {
        radius: 12
        color: Theme.text
    }
}
