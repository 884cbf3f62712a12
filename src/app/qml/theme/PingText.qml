pragma ComponentBehavior: Bound
import QtQuick
import Teko

// A server's latency: a small spinner while it is measured, nothing when unknown, "no
// response" for a failed probe, else the milliseconds coloured by how good they are.
Item {
    id: root

    // Milliseconds; undefined or null when unknown, negative when the probe failed.
    property var latency
    property bool busy: false

    readonly property bool _known: typeof root.latency === "number"
    readonly property int _ms: root._known ? Math.round(root.latency) : 0
    readonly property color _color: root._ms < 0 ? Theme.dangerText
                                  : root._ms < 150 ? Theme.successText
                                  : root._ms < 400 ? Theme.warningText
                                  : Theme.dangerText

    implicitWidth: root.busy ? spinner.implicitWidth : (label.visible ? label.implicitWidth : 0)
    implicitHeight: root.busy ? spinner.implicitHeight : (label.visible ? label.implicitHeight : 0)
    Accessible.role: Accessible.StaticText
    Accessible.name: label.visible ? label.text : ""
    Accessible.ignored: !label.visible

    Spinner {
        id: spinner
        objectName: "pingSpinner"
        anchors.centerIn: parent
        visible: root.busy
        size: 14
        color: Theme.textFaint
    }

    AppText {
        id: label
        objectName: "pingLabel"
        anchors.verticalCenter: parent.verticalCenter
        anchors.right: parent.right
        visible: !root.busy && root._known
        text: root._ms < 0 ? qsTranslate("theme", "no response")
                           : root._ms + " " + qsTranslate("theme", "ms")
        style: "small13"
        num: true
        font.weight: Font.DemiBold
        color: root._color
        maximumLineCount: 1
    }
}
