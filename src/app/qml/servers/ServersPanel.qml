pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Teko

// The server list beside the desktop hero: the title with the latency check, the key
// field, and the stored servers to pick from.
ColumnLayout {
    id: root

    readonly property AppStateView appState: AppStateScope.appState

    // An import from the key field finished; its message is for the page's snack bar.
    signal imported(string message)

    objectName: "serversPanel"
    spacing: 14

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        AppText {
            Layout.fillWidth: true
            style: "sheet"
            text: qsTranslate("servers", "Servers")
        }

        AppButton {
            objectName: "panelCheckPing"
            variant: "plain"
            iconName: "refresh"
            tooltip: qsTranslate("servers", "Check ping")
            onClicked: root.appState.probeAll()
        }
    }

    KeyField {
        objectName: "panelKey"
        Layout.fillWidth: true
        onImported: message => {
            root.imported(message);
            root.appState.probeAll();
        }
        onFailed: message => root.imported(message)
    }

    AppCard {
        Layout.fillWidth: true
        visible: root.appState.serverCount === 0
        padding: 20

        AppText {
            width: parent.width
            style: "small"
            color: Theme.textMuted
            wrapMode: Text.Wrap
            text: qsTranslate("servers", "Paste a key or subscription link from your account.")
        }
    }

    ServerList {
        Layout.fillWidth: true
        Layout.fillHeight: true
        visible: root.appState.serverCount > 0
    }
}
