pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Teko

// Page 0 of the desktop shell: the connection hero beside the servers panel (from 820
// pixels of page width; narrower, the hero stands above the panel).
Item {
    id: root

    // Set once the shell's first frame is on screen: the servers panel is read and built
    // after it, so its list and the controls library it uses do not hold up that frame.
    property bool shown: false
    // The add-server sheet, read and built when first opened.
    property QtObject addServer: null

    function openAddServer() {
        if (!root.addServer) {
            const component = Qt.createComponent("AddServerSheet.qml");
            if (component.status !== Component.Ready) {
                console.warn("VpnPage: the add-server sheet could not be read:", component.errorString());
                return;
            }
            root.addServer = component.createObject(root);
            root.addServer.imported.connect(message => snacks.showImport(message));
        }
        root.addServer.open();
    }

    readonly property AppStateView appState: AppStateScope.appState
    readonly property bool sideBySide: root.width >= 820

    function serverLabel(): string {
        if (root.appState.serverLabelKind === "auto")
            return qsTranslate("home", "via “Auto”");
        if (root.appState.serverLabelKind === "name")
            return root.appState.serverLabelName;
        return "";
    }

    ConnectionTicker {
        id: ticker

        appState: root.appState
        desktop: true
        onAddServerRequested: root.openAddServer()
    }


    GridLayout {
        anchors.fill: parent
        anchors.margins: 40
        columns: root.sideBySide ? 2 : 1
        columnSpacing: 40
        rowSpacing: 40

        // The hero's column takes what the panel leaves, so the panel stays put between
        // states; the hero is centred in it.
        Item {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.preferredHeight: hero.implicitHeight + hero.y
            Layout.alignment: Qt.AlignTop

            ConnectionHero {
                id: hero

                anchors.horizontalCenter: parent.horizontalCenter
                y: root.sideBySide ? 48 : 0
                desktop: true
                powerState: ticker.powerState
                elapsed: ticker.elapsed
                downloadRate: ticker.downloadRate
                uploadRate: ticker.uploadRate
                downloadHistory: ticker.downloadHistory
                uploadHistory: ticker.uploadHistory
                serverLabel: root.serverLabel()
                onActivated: ticker.togglePower()
            }
        }

        Loader {
            id: panel

            // The panel once built (untyped: its type is not read before that).
            readonly property var screen: panel.item

            Layout.fillWidth: !root.sideBySide
            // As the panel's own layout would: it takes the height while its list is shown,
            // and an empty panel stands at the top at its own height.
            Layout.fillHeight: root.appState.serverCount > 0
            Layout.maximumWidth: 440
            Layout.preferredWidth: 440
            Layout.alignment: root.sideBySide ? Qt.AlignTop : Qt.AlignHCenter | Qt.AlignTop
            active: root.shown
            source: "../servers/ServersPanel.qml"
            onLoaded: panel.screen.imported.connect(message => snacks.showImport(message))
        }
    }

    Snacks {
        id: snacks

        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(root.width - 80, 640)
        tickerText: ticker.snackText
    }
}
