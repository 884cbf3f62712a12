pragma ComponentBehavior: Bound
import QtQuick

// A soft shadow or glow behind a rounded item (the target, else the parent, which draws over
// it: the shadow's z is negative), drawn as stacked translucent rounded rectangles so that it
// shows with every scene-graph backend (blur effects draw nothing under the software renderer).
Item {
    id: root

    property Item target
    property color color: Qt.rgba(0, 0, 0, 0.25)
    property real offsetY: 0
    property real blur: 24
    property real spread: 0
    property real cornerRadius: 0

    readonly property int _layers: 8

    x: root.target ? root.target.x : 0
    y: (root.target ? root.target.y : 0) + root.offsetY
    width: root.target ? root.target.width : (root.parent ? root.parent.width : 0)
    height: root.target ? root.target.height : (root.parent ? root.parent.height : 0)
    z: -1

    // The layers exist only while the shadow shows (most buttons never glow).
    Repeater {
        model: root.visible ? root._layers : 0
        delegate: Rectangle {
            required property int index
            // From the outermost, faintest layer inwards.
            readonly property real grow: root.spread + root.blur / 2 * (1 - index / root._layers)
            x: -grow
            y: -grow
            width: root.width + 2 * grow
            height: root.height + 2 * grow
            radius: Math.max(0, root.cornerRadius + grow)
            color: Qt.rgba(root.color.r, root.color.g, root.color.b, root.color.a / root._layers)
        }
    }
}
