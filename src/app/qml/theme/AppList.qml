pragma ComponentBehavior: Bound
import QtQuick
import Teko

// A bordered card holding rows one below the other, separated by hairlines that start
// `separatorIndent` from the left edge.
Rectangle {
    id: root

    property real separatorIndent: 16
    default property alias rows: column.data

    // The rows sit inside the 1-pixel border.
    implicitWidth: column.implicitWidth + 2
    implicitHeight: column.implicitHeight + 2
    radius: 24
    color: Theme.surface
    border.width: 1
    border.color: Theme.border

    Column {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 1
        y: 1
    }

    Repeater {
        model: Math.max(0, column.visibleChildren.length - 1)
        delegate: Rectangle {
            required property int index
            objectName: "listSeparator"
            x: 1 + root.separatorIndent
            y: 1 + column.visibleChildren[index + 1].y - 0.5
            width: root.width - 2 - root.separatorIndent
            height: 1
            color: Theme.border
        }
    }
}
