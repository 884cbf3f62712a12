pragma ComponentBehavior: Bound
import QtQuick
import Qt5Compat.GraphicalEffects

// The blurred pages behind the floating tab bar, clipped to its pill (GPU scene graph only).
Item {
    id: root

    // What lies behind the bar, and the bar's rectangle in that item's coordinates.
    property Item blurSource
    property rect area

    ShaderEffectSource {
        id: behind

        anchors.fill: parent
        visible: false
        sourceItem: root.blurSource
        sourceRect: root.area
    }

    FastBlur {
        id: blur

        anchors.fill: parent
        source: behind
        radius: 48
        visible: false
    }

    Rectangle {
        id: pill

        anchors.fill: parent
        radius: height / 2
        visible: false
    }

    OpacityMask {
        anchors.fill: parent
        source: blur
        maskSource: pill
    }
}
