pragma ComponentBehavior: Bound
import QtQuick
import Teko

// An icon at half the size in the accent text colour on an accent-tinted disc.
Rectangle {
    id: root

    property string iconName
    property real size: 40

    implicitWidth: root.size
    implicitHeight: root.size
    radius: root.size / 2
    color: Theme.accentSoft

    AppIcon {
        anchors.centerIn: parent
        name: root.iconName
        size: root.size / 2
        color: Theme.accentText
    }
}
