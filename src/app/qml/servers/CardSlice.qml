pragma ComponentBehavior: Bound
import QtQuick
import Teko

// One row's piece of a card list drawn row by row (a list too long to build at once): the
// card's surface and side borders, its rounded top on the first row, its rounded bottom on
// the last, and the hairline above every row but the first, starting `indent` from the left.
Item {
    id: root

    property bool first: true
    property bool last: true
    property real indent: 16

    clip: true

    Rectangle {
        y: root.first ? 0 : -30
        width: root.width
        height: root.height + (root.first ? 0 : 30) + (root.last ? 0 : 30)
        radius: 24
        color: Theme.surface
        border.width: 1
        border.color: Theme.border
    }

    Rectangle {
        visible: !root.first
        x: root.indent
        width: root.width - root.indent - 1
        height: 1
        color: Theme.border
    }
}
