// Not bound: its components are instantiated by loaders and navigators, which 6.4 refuses
// for bound components.
import QtQuick
import Qt5Compat.GraphicalEffects
import Teko

// The accent drop shadow under the power button while off. Effects draw only on the GPU
// scene graph, where the button loads this; under the software renderer the accent ring
// alone carries the glow.
Loader {
    id: root

    property bool shown: false

    opacity: root.shown ? 1 : 0
    visible: opacity > 0

    Behavior on opacity {
        NumberAnimation {
            duration: 220
        }
    }

    sourceComponent: Item {
        Rectangle {
            id: shape

            anchors.fill: parent
            radius: width / 2
            color: Theme.accent
            visible: false
        }

        DropShadow {
            anchors.fill: parent
            source: shape
            verticalOffset: 12
            radius: 32
            samples: 33
            color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.45)
        }
    }
}
