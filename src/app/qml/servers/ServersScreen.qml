pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Teko

// Page 1 of the narrow shell: every stored server grouped by subscription, with the latency
// check and the add-server sheet in the header, the filter field once the list is long,
// swipe-to-delete for standalone keys and, with no server at all, the empty state. Picking
// a server or the automatic choice returns to the connection page.
Item {
    id: root

    property real bottomSpace: 0
    readonly property AppStateView appState: AppStateScope.appState
    readonly property bool empty: root.appState.serverCount === 0
    // Above this many servers the list gets its filter field.
    readonly property int filterFrom: 21

    // A server or the automatic choice was picked.
    signal leave

    function openAddServer() {
        AppRoot.openSheet("addServer", {});
    }

    function openSubscription(subscriptionId: string) {
        AppRoot.openSheet("subscription", { subscriptionId: subscriptionId });
    }

    function askDelete(profileId: string, name: string) {
        const dialog = confirmDialog.createObject(root, {
            title: qsTranslate("servers", "Delete key?"),
            text: qsTranslate("servers", "“%1” will be removed from this device.").arg(name)
        }) as ConfirmDialog;
        dialog.confirmed.connect(() => {
            const removed = root.appState.removeServer(profileId);
            if (removed !== "")
                AppRoot.snack(qsTranslate("servers", "Deleted: %1").arg(removed), 4000);
        });
        // Whatever the answer, a row still shown goes back in place.
        dialog.closed.connect(() => list.putBackRows());
        dialog.open();
    }

    objectName: "serversScreen"

    Component {
        id: confirmDialog

        ConfirmDialog {}
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.topMargin: 16
        spacing: 0

        PageHeader {
            Layout.fillWidth: true
            title: qsTranslate("servers", "Servers")

            AppButton {
                objectName: "serversCheckPing"
                visible: !root.empty
                variant: "outline"
                iconName: "refresh"
                busy: root.appState.probing
                tooltip: qsTranslate("servers", "Check ping")
                onClicked: root.appState.probeAll()
            }

            AppButton {
                objectName: "serversAdd"
                variant: "primary"
                iconName: "plus"
                tooltip: qsTranslate("servers", "Add server")
                onClicked: root.openAddServer()
            }
        }

        FilterField {
            id: filter

            objectName: "serversFilter"
            Layout.fillWidth: true
            Layout.bottomMargin: 4
            visible: root.appState.serverCount >= root.filterFrom
            onVisibleChanged: if (!visible) filter.clear()
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: root.empty

            ServersEmptyState {
                anchors.centerIn: parent
                width: Math.min(parent.width, 400)
                onAdd: root.openAddServer()
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !root.empty

            ServerList {
                id: list

                anchors.fill: parent
                bottomMargin: root.bottomSpace
                filterText: filter.text
                onPicked: root.leave()
                onActionsAsked: subscriptionId => root.openSubscription(subscriptionId)
                boundsBehavior: Flickable.DragOverBounds
                onDeleteAsked: (profileId, name) => root.askDelete(profileId, name)
                // Pulled down past its top: every subscription is downloaded again.
                onDragEnded: if (list.contentY - list.originY < -72) root.appState.refreshAll()
            }

            Spinner {
                objectName: "serversRefreshing"
                anchors.horizontalCenter: parent.horizontalCenter
                y: Math.max(4, -(list.contentY - list.originY) / 2 - 9)
                visible: root.appState.refreshing || list.contentY - list.originY < -24
                size: 18
                color: Theme.accentText
            }

            AppText {
                objectName: "filterNothing"
                anchors.horizontalCenter: parent.horizontalCenter
                y: 40
                visible: filter.text.trim() !== "" && list.shownCount === 0
                style: "small"
                color: Theme.textMuted
                text: qsTranslate("servers", "No server matches the filter")
            }
        }
    }
}
