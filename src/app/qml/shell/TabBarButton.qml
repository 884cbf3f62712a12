pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Teko

// One tab of the floating tab bar: icon over a one-line label, accent-tinted while selected.
// (A selection haptic click belongs here on devices that have one; desktops have none.)
PressArea {
    id: root

    required property string iconName
    property string text
    property bool selected: false

    // The tabs share the bar evenly, whatever their labels.
    Layout.fillWidth: true
    Layout.preferredWidth: 1
    Layout.fillHeight: true

    Accessible.role: Accessible.Button
    Accessible.name: root.text
    Accessible.selectable: true
    Accessible.selected: root.selected

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: root.selected ? Theme.accentSoft : "transparent"
    }

    FocusRing {
        target: root
        radius: root.height / 2
    }

    Column {
        x: 4
        y: 4
        width: root.width - 8
        spacing: 2

        AppIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: root.iconName
            size: 22
            color: root.selected ? Theme.accentText : Theme.textMuted
        }

        AppText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            style: "tiny"
            text: root.text
            elide: Text.ElideRight
            maximumLineCount: 1
            color: root.selected ? Theme.accentText : Theme.textMuted
        }
    }
}
