pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Teko

// Page 0 of the narrow shell: the header, the connection hero in the middle, and at the
// foot either the first-run actions or the selected server and its subscription.
Flickable {
    id: root

    // The add-server sheet, read and built when first opened: one nobody opens costs
    // nothing, and the controls library it is made of is not read before the first frame.
    property QtObject addServer: null

    function openAddServer() {
        if (!root.addServer) {
            const component = Qt.createComponent("AddServerSheet.qml");
            if (component.status !== Component.Ready) {
                console.warn("HomeScreen: the add-server sheet could not be read:", component.errorString());
                return;
            }
            root.addServer = component.createObject(root);
            root.addServer.imported.connect(message => snacks.showImport(message));
        }
        root.addServer.open();
    }

    // Room left at the foot for the floating tab bar.
    property real bottomSpace: 0
    readonly property AppStateView appState: AppStateScope.appState
    readonly property bool empty: root.appState.powerState === PowerState.Empty

    // The server list is wanted (the shell selects the Servers tab).
    signal openServers

    contentWidth: width
    contentHeight: Math.max(height, column.implicitHeight)
    boundsBehavior: Flickable.StopAtBounds

    ConnectionTicker {
        id: ticker

        appState: root.appState
        desktop: false
        onAddServerRequested: root.openAddServer()
        onChooseServerRequested: root.openServers()
    }


    ColumnLayout {
        id: column

        width: root.width
        height: root.contentHeight
        spacing: 0

        HomeHeader {
            Layout.fillWidth: true
        }

        Item {
            Layout.fillHeight: true
        }

        ConnectionHero {
            Layout.alignment: Qt.AlignHCenter
            Layout.margins: 24
            Layout.topMargin: 32
            Layout.bottomMargin: 32
            powerState: ticker.powerState
            elapsed: ticker.elapsed
            downloadRate: ticker.downloadRate
            uploadRate: ticker.uploadRate
            downloadHistory: ticker.downloadHistory
            uploadHistory: ticker.uploadHistory
            onActivated: ticker.togglePower()
        }

        Item {
            Layout.fillHeight: true
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.maximumWidth: 440
            Layout.alignment: Qt.AlignHCenter
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.bottomMargin: 20 + root.bottomSpace
            spacing: 12

            // Only the one shown is made: the first-run actions while nothing is stored, else
            // the selected server.
            Loader {
                id: emptyActions

                Layout.fillWidth: true
                visible: root.empty
                active: root.empty
                source: "EmptyActions.qml"
            }
            Connections {
                target: emptyActions.item
                ignoreUnknownSignals: true

                function onAddServer() {
                    root.openAddServer();
                }
            }

            Loader {
                id: serverSummary

                Layout.fillWidth: true
                visible: !root.empty
                active: !root.empty
                source: "ServerSummary.qml"
            }
            Connections {
                target: serverSummary.item
                ignoreUnknownSignals: true

                function onClicked() {
                    root.openServers();
                }
            }

            SubscriptionLine {
                Layout.fillWidth: true
            }
        }
    }

    Snacks {
        id: snacks

        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20 + root.bottomSpace
        anchors.horizontalCenter: parent.horizontalCenter
        tickerText: ticker.snackText
        width: Math.min(root.width - 40, 440)
    }
}
