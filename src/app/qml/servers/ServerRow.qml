pragma ComponentBehavior: Bound
import QtQuick
import Teko

// One server of the list: its country, name and protocol, the measured latency, and the
// check mark when it is the one selected.
CompactRow {
    id: root

    required property int index
    required property string profileId
    required property string name
    required property string countryCode
    required property string protocol
    required property var latency
    required property bool probing
    required selected

    signal picked(string profileId)

    objectName: "serverRow" + root.index
    chipCode: root.countryCode
    label: root.name
    detail: root.protocol
    latencyMs: root.latency
    measuring: root.probing
    onClicked: root.picked(root.profileId)
}
