pragma ComponentBehavior: Bound
import QtQuick
import Teko

// The hover and press tint of a settings row's press area: inset and rounded like the list
// rows, inside the list's rounded corners.
Item {
    id: root

    property bool pressed: false
    property bool hovered: false

    Rectangle {
        anchors.fill: parent
        anchors.margins: 4
        radius: 18
        color: Theme.text
        opacity: root.pressed ? 0.06 : (root.hovered ? 0.03 : 0)
    }
}
