pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Teko

// Page 1 of the narrow shell: the stored servers to pick from. Picking returns to the
// connection page. The subscription groups' details and the sheets come with the full page.
Item {
    id: root

    property real bottomSpace: 0
    readonly property AppStateView appState: AppStateScope.appState

    // A server or the automatic choice was picked.
    signal leave

    objectName: "serversScreen"

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.topMargin: 16
        spacing: 0

        PageHeader {
            Layout.fillWidth: true
            title: qsTranslate("servers", "Servers")
        }

        AppText {
            Layout.fillWidth: true
            Layout.topMargin: 40
            visible: root.appState.serverCount === 0
            horizontalAlignment: Text.AlignHCenter
            style: "body15"
            color: Theme.textMuted
            text: qsTranslate("servers", "No servers")
        }

        ServerList {
            Layout.fillWidth: true
            Layout.fillHeight: true
            bottomMargin: root.bottomSpace
            visible: root.appState.serverCount > 0
            onPicked: root.leave()
        }

        Item {
            Layout.fillHeight: true
            visible: root.appState.serverCount === 0
        }
    }
}
