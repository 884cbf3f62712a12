pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Teko

// A choice among a few: a pill with a label and an optional flag, accent-tinted while
// selected.
AbstractButton {
    id: root

    property bool selected: false
    // A country code: its flag goes before the label.
    property string flagCode

    implicitHeight: 40
    implicitWidth: content.implicitWidth + 32
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true

    Accessible.role: Accessible.RadioButton
    Accessible.name: root.text
    Accessible.checkable: true
    Accessible.checked: root.selected
    // Qt 6.4 gives a button its own role back once built (a push button), which drops the
    // checked state: the choice is also told as selected.
    Accessible.selectable: true
    Accessible.selected: root.selected
    Accessible.onPressAction: root.clicked()

    background: Rectangle {
        radius: height / 2
        color: root.selected ? Theme.accentSoft : (root.hovered ? Theme.surfaceAlt : Theme.surface)
        border.width: 1
        border.color: root.selected ? Theme.accent : Theme.border
    }

    contentItem: Item {
        Row {
            id: content

            anchors.centerIn: parent
            spacing: 8

            CountryChip {
                visible: root.flagCode.length > 0
                anchors.verticalCenter: parent.verticalCenter
                code: root.flagCode
                size: 22
            }

            AppText {
                anchors.verticalCenter: parent.verticalCenter
                style: "small"
                font.weight: Font.Medium
                color: root.selected ? Theme.accentText : Theme.text
                text: root.text
            }
        }
    }

    FocusRing {
        target: root
        radius: root.height / 2
    }
}
