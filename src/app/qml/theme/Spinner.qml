pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Shapes
import Teko

// An open ring turning once every 0.9 s; under reduced motion it stands still.
Item {
    id: root

    property real size: 18
    property color color: Theme.textFaint

    readonly property real _line: Math.max(1.5, root.size / 9)

    implicitWidth: root.size
    implicitHeight: root.size
    Accessible.role: Accessible.Animation
    Accessible.ignored: true

    Shape {
        id: ring
        anchors.fill: parent

        ShapePath {
            strokeColor: root.color
            strokeWidth: root._line
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap

            PathAngleArc {
                centerX: root.size / 2
                centerY: root.size / 2
                radiusX: (root.size - root._line) / 2
                radiusY: (root.size - root._line) / 2
                startAngle: -90
                sweepAngle: 270
            }
        }

        RotationAnimator on rotation {
            objectName: "spinnerTurn"
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: root.visible && !Theme.reducedMotion
        }
    }
}
