pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Teko

// The head of one group of the server list: the subscription's title when there are two or
// more groups, then the automatic row for a subscription of at least two servers.
ColumnLayout {
    id: root

    required property string section
    required property SubscriptionIndex index
    readonly property SubscriptionEntry entry: root.index.find(root.section)
    readonly property bool standalone: root.section === ""
    readonly property bool showTitle: root.standalone || root.index.count >= 2
    readonly property bool showAuto: root.entry !== null && root.entry.serverCount >= 2

    signal autoPicked(string subscriptionId)

    spacing: 0

    AppText {
        Layout.fillWidth: true
        Layout.topMargin: 14
        Layout.bottomMargin: 6
        Layout.leftMargin: 4
        visible: root.showTitle
        style: "small13"
        font.weight: Font.DemiBold
        color: Theme.textMuted
        elide: Text.ElideRight
        text: root.standalone ? qsTranslate("servers", "Individual keys")
                              : (root.entry ? root.entry.title : "")
    }

    CompactRow {
        objectName: "autoRow_" + root.section
        Layout.fillWidth: true
        visible: root.showAuto
        chipText: "A"
        label: qsTranslate("servers", "Auto")
        selected: root.entry !== null && root.entry.selected
        onClicked: root.autoPicked(root.section)
    }
}
