pragma ComponentBehavior: Bound
import QtQuick
import Teko

// An open ring turning once every 0.9 s; under reduced motion it stands still. The ring
// (and the shapes module it is drawn with) is read when the spinner is first shown: most
// spinners (one in every button) never are.
Item {
    id: root

    property real size: 18
    property color color: Theme.textFaint

    readonly property real _line: Math.max(1.5, root.size / 9)

    implicitWidth: root.size
    implicitHeight: root.size
    Accessible.role: Accessible.Animation
    Accessible.ignored: true

    KeptLoader {
        id: ring

        anchors.fill: parent
        wanted: root.visible
        source: "SpinnerRing.qml"
        onLoaded: {
            ring.item.size = Qt.binding(() => root.size);
            ring.item.line = Qt.binding(() => root._line);
            ring.item.color = Qt.binding(() => root.color);
            ring.item.turning = Qt.binding(() => root.visible && !Theme.reducedMotion);
        }
    }
}
