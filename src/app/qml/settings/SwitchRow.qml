pragma ComponentBehavior: Bound
import QtQuick
import Teko

// A row with a switch at its end. The row and the switch both ask for the opposite of the
// value shown; the owner sets `checked` from its own state.
Item {
    id: root

    property string title
    property string subtitle
    property bool checked: false

    signal toggled(bool value)

    width: parent ? parent.width : implicitWidth
    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    TogglePress {
        objectName: root.objectName.length > 0 ? root.objectName + "Press" : ""
        name: root.title
        description: root.subtitle
        value: root.checked
        onActivated: root.toggled(!root.checked)
    }

    AppRow {
        id: row

        title: root.title
        subtitle: root.subtitle
        trailing: Component {
            AppSwitch {
                objectName: "rowSwitch"
                // The row is the control (TogglePress above): the switch is only its picture.
                label: ""
                checked: root.checked
                onToggled: value => root.toggled(value)
            }
        }
    }
}
