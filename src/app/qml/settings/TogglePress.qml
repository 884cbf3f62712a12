pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Teko

// The press area of a switch row, reported as a toggle with the value shown. It never flips
// itself: activating it asks the owner for the opposite value. It lies under the row's
// visuals, so the switch inside the row keeps its own clicks.
AbstractButton {
    id: root

    property string name
    property string description
    property bool value: false

    signal activated()

    function activate() {
        // The button flipped its own state: give the decision back to the owner's value.
        root.checked = Qt.binding(() => root.value);
        root.activated();
    }

    anchors.fill: parent
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    checkable: true
    checked: root.value
    onClicked: root.activate()

    Accessible.name: root.name
    Accessible.description: root.description
    Accessible.checkable: true
    Accessible.checked: root.value
    Accessible.onPressAction: root.activate()
    Accessible.onToggleAction: root.activate()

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
