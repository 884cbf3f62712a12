pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Teko

// The press area of a settings row that reports more than a button: a choice (selected) or
// a toggle (checked). It lies under the row's visuals, so a control inside the row keeps its
// own clicks.
AbstractButton {
    id: root

    property string name
    property string description
    // Accessible.ListItem for a choice, Accessible.CheckBox for a toggle.
    property int role: Accessible.ListItem
    property bool selected: false
    property bool toggleChecked: false

    signal activated()

    anchors.fill: parent
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    onClicked: root.activated()

    Accessible.role: root.role
    Accessible.name: root.name
    Accessible.description: root.description
    Accessible.selectable: root.role === Accessible.ListItem
    Accessible.selected: root.selected
    Accessible.checkable: root.role === Accessible.CheckBox
    Accessible.checked: root.toggleChecked
    Accessible.onPressAction: root.activated()
    Accessible.onToggleAction: root.activated()

    // Inset and rounded like the list rows, inside the list's rounded corners.
    background: Item {
        Rectangle {
            anchors.fill: parent
            anchors.margins: 4
            radius: 18
            color: Theme.text
            opacity: root.pressed ? 0.06 : (root.hovered ? 0.03 : 0)
        }
    }
    contentItem: null

    FocusRing {
        target: root
        gap: -4
        ringWidth: 2
        radius: 22
    }
}
