pragma ComponentBehavior: Bound
import QtQuick
import Teko

// The round power button with the brand mark: accent while off, a turning arc while
// connecting, a green ring and a breathing halo while on, a faint outline while empty.
PressArea {
    id: root

    required property int powerState
    property real size: 184
    property real markSize: 76

    readonly property bool isOff: root.powerState === PowerState.Off
    readonly property bool isConnecting: root.powerState === PowerState.Connecting
    readonly property bool isOn: root.powerState === PowerState.On
    readonly property bool animate: !Theme.reducedMotion
    // The halo's opacity while it breathes.
    property real breath

    SequentialAnimation on breath {
        running: root.isOn && root.animate
        loops: Animation.Infinite

        NumberAnimation {
            from: 1
            to: 0.55
            duration: 1200
            easing.type: Easing.InOutSine
        }

        NumberAnimation {
            from: 0.55
            to: 1
            duration: 1200
            easing.type: Easing.InOutSine
        }
    }

    objectName: "powerButton"
    implicitWidth: root.size
    implicitHeight: root.size

    Accessible.role: Accessible.Button
    Accessible.name: root.isOff ? qsTranslate("home", "Connect VPN")
                   : root.isConnecting ? qsTranslate("home", "Connecting")
                   : root.isOn ? qsTranslate("home", "Disconnect VPN")
                   : qsTranslate("home", "Add server")

    scale: root.pressed ? 0.97 : 1
    Behavior on scale {
        NumberAnimation {
            duration: 140
            easing.type: Easing.OutCubic
        }
    }

    Item {
        anchors.fill: parent

        // Breathing halo while on: 18 pixels beyond the button.
        Rectangle {
            anchors.centerIn: parent
            width: root.size + 36
            height: width
            radius: width / 2
            color: Theme.successSoft
            visible: root.isOn
            opacity: root.animate ? root.breath : 1
        }

        // The 14-pixel accent ring while off or connecting.
        Rectangle {
            anchors.centerIn: parent
            width: root.size + 28
            height: width
            radius: width / 2
            color: Theme.accentSoft
            opacity: root.isOff || root.isConnecting ? 1 : 0

            Behavior on opacity {
                NumberAnimation {
                    duration: 220
                }
            }
        }

        // The drop shadow is loaded by name, so the effects module is read only where it
        // can draw (the GPU scene graph); the renderer is known once the scene graph has
        // started, so it never holds up the first frame.
        Loader {
            id: glow

            anchors.fill: parent
            source: GraphicsInfo.api !== GraphicsInfo.Software
                    && GraphicsInfo.api !== GraphicsInfo.Unknown ? "PowerGlow.qml" : ""
            onLoaded: glow.item.shown = Qt.binding(() => root.isOff)
        }

        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: root.isOff ? Theme.accent : Theme.surface
            border.width: root.isOn ? 3 : (root.isOff ? 0 : 1)
            border.color: root.isOn ? Theme.success : Theme.border

            Behavior on color {
                ColorAnimation {
                    duration: 220
                }
            }
        }

        // Read by file name when first connecting (it is drawn with the shapes module).
        KeptLoader {
            id: spinner

            anchors.centerIn: parent
            width: root.size + 8
            height: width
            wanted: root.isConnecting
            source: "PowerSpinner.qml"
            onLoaded: {
                spinner.item.turning = Qt.binding(() => root.isConnecting && root.animate);
            }
        }
    }

    Item {
        anchors.fill: parent

        FennMark {
            anchors.centerIn: parent
            size: root.markSize
            color: root.isOff ? "white"
                 : root.isConnecting ? Theme.accentText
                 : root.isOn ? Theme.text
                 : Theme.textFaint
        }
    }

    FocusRing {
        target: root
        circle: true
        gap: 6
        ringWidth: 4
    }
}
