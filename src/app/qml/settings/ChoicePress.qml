pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Teko

// The press area of a choice row, reported as a list item that is selected when chosen. It
// lies under the row's visuals.
ItemDelegate {
    id: root

    property string name
    property string description
    property bool selected: false

    signal activated()

    anchors.fill: parent
    padding: 0
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    onClicked: root.activated()

    Accessible.name: root.name
    Accessible.description: root.description
    Accessible.selectable: true
    Accessible.selected: root.selected
    Accessible.onPressAction: root.activated()

    background: RowTint {
        pressed: root.pressed
        hovered: root.hovered
    }
    contentItem: null

    FocusRing {
        target: root
        gap: -4
        ringWidth: 2
        radius: 22
    }
}
