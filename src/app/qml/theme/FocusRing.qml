pragma ComponentBehavior: Bound
import QtQuick
import Teko

// A ring of the primary text colour around the target, `gap` + `ringWidth` outside its edge,
// drawn only while the target has keyboard focus and the user works with the keyboard.
Item {
    id: root

    property Item target: parent
    property real radius: 0
    property bool circle: false
    property real gap: 4
    property real ringWidth: 3

    readonly property real _outset: root.gap + root.ringWidth

    parent: root.target
    x: -root._outset
    y: -root._outset
    width: root.target ? root.target.width + 2 * root._outset : 0
    height: root.target ? root.target.height + 2 * root._outset : 0
    z: 100
    visible: root.target !== null && root.target.activeFocus && Theme.keyboardHighlight
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.color: Theme.text
        border.width: root.ringWidth
        radius: root.circle ? Math.min(width, height) / 2 : root.radius + root._outset
    }
}
