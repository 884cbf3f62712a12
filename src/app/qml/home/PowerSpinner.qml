pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Shapes
import Teko

// The half-circle arc that turns around the power button while connecting; it stands
// still at its start when it may not turn. It takes no pointer input.
Shape {
    id: root

    property bool turning: false

    enabled: false

    ShapePath {
        strokeColor: Theme.accentBright
        strokeWidth: 3
        fillColor: "transparent"
        capStyle: ShapePath.RoundCap

        PathAngleArc {
            centerX: root.width / 2
            centerY: root.height / 2
            radiusX: root.width / 2 - 1.5
            radiusY: root.height / 2 - 1.5
            startAngle: -135
            sweepAngle: 180
        }
    }

    RotationAnimator on rotation {
        id: turn

        running: root.turning
        from: 0
        to: 360
        duration: 1100
        loops: Animation.Infinite
        onRunningChanged: {
            if (!turn.running)
                root.rotation = 0;
        }
    }
}
