pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Shapes
import Teko

// The turning ring of a Spinner, read when the spinner is first shown.
Shape {
    id: root

    property real size: 18
    property real line: 2
    property color color: Theme.textFaint
    property bool turning: false

    ShapePath {
        strokeColor: root.color
        strokeWidth: root.line
        fillColor: "transparent"
        capStyle: ShapePath.RoundCap

        PathAngleArc {
            centerX: root.size / 2
            centerY: root.size / 2
            radiusX: (root.size - root.line) / 2
            radiusY: (root.size - root.line) / 2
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
        running: root.turning
    }
}
