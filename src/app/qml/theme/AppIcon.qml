pragma ComponentBehavior: Bound
import QtQuick
import Teko

// One icon of the set, drawn at its shown size in one colour. Without a label it is hidden
// from accessibility.
Image {
    id: root

    property string name
    property real size: 24
    property color color: Theme.text
    // 0: the icon's own stroke width.
    property real strokeWidth: 0
    property string label

    width: root.size
    height: root.size
    sourceSize.width: root.size
    sourceSize.height: root.size
    // The provider tints; the colour travels in the id as hex without the '#'.
    source: root.name.length > 0
            ? "image://icon/" + root.name + "/" + root.strokeWidth + "/" + String(root.color).substring(1)
            : ""
    fillMode: Image.PreserveAspectFit

    Accessible.role: Accessible.Graphic
    Accessible.name: root.label
    Accessible.ignored: root.label.length === 0
}
