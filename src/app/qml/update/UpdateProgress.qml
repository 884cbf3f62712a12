pragma ComponentBehavior: Bound
import QtQuick
import Teko

// A thin progress bar: filled to `value` (0 … 1) when it is known, else a segment running
// along the track (standing still with reduced motion).
Item {
    id: root

    property bool known: false
    property real value: 0

    implicitWidth: 320
    implicitHeight: 6
    Accessible.role: Accessible.ProgressBar

    Rectangle {
        id: track
        anchors.fill: parent
        radius: height / 2
        color: Theme.surfaceAlt
        clip: true

        Rectangle {
            objectName: "updateProgressFill"
            visible: root.known
            height: parent.height
            width: parent.width * Math.max(0, Math.min(1, root.value))
            radius: height / 2
            color: Theme.accent
        }

        Rectangle {
            id: runner
            visible: !root.known
            height: parent.height
            width: parent.width * 0.3
            radius: height / 2
            color: Theme.accent
            x: Theme.reducedMotion ? (parent.width - width) / 2 : 0

            SequentialAnimation on x {
                running: !root.known && !Theme.reducedMotion && root.visible
                loops: Animation.Infinite
                NumberAnimation {
                    from: -runner.width
                    to: track.width
                    duration: 1200
                    easing.type: Easing.InOutQuad
                }
            }
        }
    }
}
