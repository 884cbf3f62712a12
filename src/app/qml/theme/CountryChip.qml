import QtQuick
import Teko
import "FlagCodes.js" as FlagCodes

// Not bound: 6.4 refuses to build a bound component in a loader.
// A country in a circle: its flag when the code is one of the flag set (compared exactly, so
// only upper-case codes match), else the code itself, else a globe.
Rectangle {
    id: root

    property string code
    property real size: 40
    property bool highlighted: false

    readonly property bool _hasFlag: FlagCodes.has(root.code)

    implicitWidth: root.size
    implicitHeight: root.size
    width: root.size
    height: root.size
    radius: root.size / 2
    color: root.highlighted ? Theme.accentSoft : Theme.surfaceAlt
    Accessible.ignored: true

    Image {
        id: flag
        objectName: "flag"
        anchors.centerIn: parent
        visible: root._hasFlag
        width: root.size * 0.6
        height: root.size * 0.6
        sourceSize.width: width
        sourceSize.height: height
        // The provider crops the square flag to a circle.
        source: root._hasFlag ? "image://flag/" + root.code.toLowerCase() : ""
    }
    Rectangle {
        anchors.fill: flag
        visible: flag.visible
        radius: width / 2
        color: "transparent"
        border.width: 0.5
        border.color: Theme.border
    }

    // Made only when shown: even an empty text sets up its font (the mono one, which nothing
    // else on the first screen uses).
    Loader {
        anchors.centerIn: parent
        active: !root._hasFlag && root.code.length > 0
        sourceComponent: Text {
            objectName: "codeText"
            text: root.code
            font.family: Theme.monoFont
            font.weight: Font.Bold
            font.pixelSize: root.size >= 36 ? 12 : 11
            color: root.highlighted ? Theme.accentText : Theme.textSecondary
        }
    }

    AppIcon {
        objectName: "globe"
        anchors.centerIn: parent
        visible: root.code.length === 0
        // Asked for only when shown.
        name: visible ? "globe" : ""
        size: root.size / 2
        color: Theme.textMuted
    }
}
