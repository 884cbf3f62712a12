// Not bound: its components are instantiated by loaders and navigators, which 6.4 refuses
// for bound components.
import QtQuick
import QtQuick.Layouts
import Teko

// The wide window: the sidebar, then the selected page. A page is built when first
// selected and then stays alive; only the selected one is shown.
Item {
    id: root

    property int currentIndex: 0
    // Set once the shell's first frame is on screen: the servers panel is built after it.
    property bool shown: false
    readonly property AppStateView appState: AppStateScope.appState

    // Selecting an item (sidebar, keyboard, page callbacks).
    function select(index: int) {
        if (index !== root.currentIndex) {
            root.currentIndex = index;
            if (index === 0)
                probe.request();
        } else if (index === 2) {
            const navigator = settingsPage.screen;
            if (navigator)
                navigator.pop(null);
        }
    }

    objectName: "desktopShell"

    // The first show probes the servers once, after the first frame.
    Component.onCompleted: probe.request()

    AfterFrameProbe {
        id: probe

        appState: root.appState
        onDrawn: root.shown = true
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Sidebar {
            Layout.fillHeight: true
            currentIndex: root.currentIndex
            onActivated: index => root.select(index)
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: root.currentIndex

            VpnPage {
                objectName: "vpnPage"
                shown: root.shown
            }

            PageLoader {
                objectName: "routingPage"
                wanted: root.currentIndex === 1
                page: "RoutingScreen.qml"
            }

            PageLoader {
                id: settingsPage

                objectName: "settingsPage"
                wanted: root.currentIndex === 2
                page: "Navigator.qml"
                pageProperties: ({ objectName: "settingsNavigator" })
                onLoaded: settingsPage.screen.start(Qt.resolvedUrl("SettingsScreen.qml"), {
                    accountSection: false
                })
            }
        }
    }
}
