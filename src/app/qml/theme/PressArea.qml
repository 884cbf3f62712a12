pragma ComponentBehavior: Bound
import QtQuick
import Teko

// The input side of the buttons on the first screen, without the controls library (whose
// plugins and styles are then read only after the first frame): pointer presses and
// hovering, Space, Enter or Return while focused, keyboard focus by Tab and by a pointer
// press, and the accessible press action. Set Accessible.role and Accessible.name on it.
Item {
    id: root

    readonly property bool pressed: mouse.pressed || root._keyDown
    readonly property bool hovered: mouse.containsMouse
    property bool hoverEnabled: true
    property bool _keyDown: false

    signal clicked()

    function _activationKey(key: int): bool {
        return key === Qt.Key_Space || key === Qt.Key_Return || key === Qt.Key_Enter;
    }

    activeFocusOnTab: root.enabled && root.visible
    onActiveFocusChanged: if (!root.activeFocus) root._keyDown = false
    onEnabledChanged: if (!root.enabled) root._keyDown = false

    Accessible.focusable: true
    Accessible.onPressAction: if (root.enabled) root.clicked()

    Keys.onPressed: event => {
        if (root._activationKey(event.key) && (event.modifiers & ~Qt.KeypadModifier) === 0) {
            event.accepted = true;
            if (!event.isAutoRepeat)
                root._keyDown = true;
        }
    }
    Keys.onReleased: event => {
        if (root._activationKey(event.key) && !event.isAutoRepeat && root._keyDown) {
            event.accepted = true;
            root._keyDown = false;
            root.clicked();
        }
    }

    MouseArea {
        id: mouse

        anchors.fill: parent
        enabled: root.enabled
        hoverEnabled: root.hoverEnabled
        onPressed: root.forceActiveFocus(Qt.MouseFocusReason)
        onClicked: root.clicked()
    }
}
