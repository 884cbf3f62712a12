pragma ComponentBehavior: Bound
import QtQuick
import Teko

// The brand mark in one colour, fitted into a square of the given size.
Image {
    id: root

    property real size: 24
    property color color: Theme.text

    width: root.size
    height: root.size
    sourceSize.width: root.size
    sourceSize.height: root.size
    source: "image://brand/" + String(root.color).substring(1)
    fillMode: Image.PreserveAspectFit
    Accessible.ignored: true
}
