pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Teko

// An on/off switch that never flips itself: activating it reports the opposite value through
// toggled(value), and the owner decides what `checked` becomes.
FocusScope {
    id: root

    property bool checked: false
    property string label

    signal toggled(bool value)

    function activate() {
        root.toggled(!root.checked)
    }

    implicitWidth: 51
    implicitHeight: 31

    AbstractButton {
        id: control
        objectName: "switchControl"
        anchors.fill: parent
        focus: true
        focusPolicy: Qt.StrongFocus
        onClicked: root.activate()

        Accessible.role: Accessible.CheckBox
        Accessible.name: root.label
        Accessible.checkable: true
        Accessible.checked: root.checked
        Accessible.onToggleAction: root.activate()
        Accessible.onPressAction: root.activate()

        background: Rectangle {
            radius: height / 2
            color: root.checked ? Theme.accent : Theme.borderStrong
            Behavior on color {
                enabled: !Theme.reducedMotion
                ColorAnimation { duration: 200; easing.type: Easing.OutCubic }
            }
        }
        contentItem: Item {
            Rectangle {
                objectName: "switchKnob"
                width: 27
                height: 27
                radius: 13.5
                y: 2
                x: root.checked ? control.width - width - 2 : 2
                color: "#FFFFFF"
                Behavior on x {
                    enabled: !Theme.reducedMotion
                    NumberAnimation { duration: 200; easing.type: Easing.OutCubic }
                }
            }
        }
    }

    FocusRing {
        target: control
        radius: control.height / 2
    }
}
