pragma ComponentBehavior: Bound
import QtQuick
import Teko

// One server of the panel's list: its country, name and protocol, the measured latency,
// and the check mark when it is the one selected.
CompactRow {
    id: root

    required property int index
    required property string profileId
    // The list's section the row belongs to.
    required property string group
    required property string name
    required property string countryCode
    required property string protocol
    required property var latency
    required property bool probing
    required selected
    // Stands for a subscription without servers.
    required property bool placeholder
    // The row's place in its group's card.
    property bool firstInCard: true
    property bool lastInCard: true

    signal picked(string profileId)

    objectName: root.placeholder ? "noServers_" + root.group : "serverRow" + root.index
    inactive: root.placeholder
    chipCode: root.countryCode
    label: root.placeholder ? qsTranslate("servers", "No supported servers in this subscription")
                            : root.name
    detail: root.placeholder ? "" : root.protocol
    latencyMs: root.latency
    measuring: root.probing
    onClicked: root.picked(root.profileId)

    background: CardSlice {
        first: root.firstInCard
        last: root.lastInCard
        indent: 16

        Rectangle {
            anchors.fill: parent
            anchors.margins: 4
            radius: 14
            color: root.selected ? Theme.accentSoft : (root.hovered ? Theme.surfaceAlt : "transparent")
        }
    }
}
