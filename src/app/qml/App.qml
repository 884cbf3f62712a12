pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls

// Placeholder root until the shell and its screens arrive.
Rectangle {
    id: root
    color: "#0E1116"
    implicitWidth: 420
    implicitHeight: 760

    Label {
        anchors.centerIn: parent
        text: "Teko VPN"
        color: "#F2F4F8"
        font.pixelSize: 28
        font.family: "Space Grotesk"
    }
}
