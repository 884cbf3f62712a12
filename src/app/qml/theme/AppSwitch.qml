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
        // The control flipped its own state: hand the decision back to the owner's value.
        control.checked = Qt.binding(() => root.checked)
        root.toggled(!root.checked)
    }

    // 0 off … 1 on: the knob's travel and the track's colour.
    property real _on: root.checked ? 1 : 0
    Behavior on _on {
        enabled: !Theme.reducedMotion
        NumberAnimation { duration: 200; easing.type: Easing.OutCubic }
    }

    implicitWidth: 51
    implicitHeight: 31

    AbstractButton {
        id: control
        objectName: "switchControl"
        anchors.fill: parent
        focus: true
        focusPolicy: Qt.StrongFocus
        // Checkable, so that it is reported as a toggle with its state.
        checkable: true
        checked: root.checked
        onClicked: root.activate()

        Accessible.name: root.label
        // Without a label the switch is drawn inside a row that is itself the control: it is
        // neither announced nor a second Tab stop of that row.
        Accessible.ignored: root.label.length === 0
        activeFocusOnTab: root.label.length > 0
        Accessible.checkable: true
        Accessible.checked: root.checked
        Accessible.onToggleAction: root.activate()
        Accessible.onPressAction: root.activate()

        background: Rectangle {
            radius: height / 2
            // Mixed by the knob's travel, so that the track follows a theme blend at once.
            color: Qt.rgba(Theme.borderStrong.r + (Theme.accent.r - Theme.borderStrong.r) * root._on,
                           Theme.borderStrong.g + (Theme.accent.g - Theme.borderStrong.g) * root._on,
                           Theme.borderStrong.b + (Theme.accent.b - Theme.borderStrong.b) * root._on,
                           Theme.borderStrong.a + (Theme.accent.a - Theme.borderStrong.a) * root._on)
        }
        contentItem: null
    }

    Rectangle {
        objectName: "switchKnob"
        width: 27
        height: 27
        radius: 13.5
        y: 2
        x: 2 + (root.width - width - 4) * root._on
        color: "#FFFFFF"
    }

    FocusRing {
        target: control
        radius: control.height / 2
    }
}
