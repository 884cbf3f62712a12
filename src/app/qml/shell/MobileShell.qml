// Not bound: its components are instantiated by loaders and navigators, which 6.4 refuses
// for bound components.
import QtQuick
import QtQuick.Layouts
import Teko

// The narrow window: the selected page fills it and the floating tab bar lies over its
// bottom edge. A page is built when first selected and then stays alive: one never opened
// costs nothing, and nothing of the servers or settings pages (nor the controls library
// they are made of) is read or held by a window that is only ever shown on Connection.
Item {
    id: root

    property int currentIndex: 0
    readonly property AppStateView appState: AppStateScope.appState
    // Room the pages leave at their foot for the floating tab bar.
    readonly property real barSpace: tabBar.height + tabBar.bottomGap + 8

    function select(index: int) {
        if (index !== root.currentIndex) {
            root.currentIndex = index;
            if (index === 1)
                root.appState.probeAll();
        } else if (index === 2) {
            const navigator = root.settingsNavigator();
            if (navigator)
                navigator.pop(null);
        }
    }

    // Whether back() has something to do: not on Connection.
    readonly property bool canGoBack: root.currentIndex !== 0

    // A back request (Escape, the Back key, the mouse's back button, handed on by the root
    // when nothing covers the shell): closes a screen opened from Settings, else returns to
    // Connection.
    function back() {
        if (root.currentIndex === 2) {
            const navigator = root.settingsNavigator();
            if (navigator && navigator.depth > 1) {
                navigator.pop();
                return;
            }
        }
        root.select(0);
    }

    // The nested settings navigator (a Navigator), null until its page is built.
    function settingsNavigator() {
        return settingsPage.item;
    }

    objectName: "mobileShell"

    StackLayout {
        id: pages

        anchors.fill: parent
        currentIndex: root.currentIndex

        HomeScreen {
            objectName: "homeScreen"
            bottomSpace: root.barSpace
            onOpenServers: root.select(1)
        }

        PageLoader {
            id: serversPage

            objectName: "serversPage"
            wanted: root.currentIndex === 1
            page: "../servers/ServersScreen.qml"
            pageProperties: ({ bottomSpace: root.barSpace })
            onLoaded: serversPage.screen.leave.connect(() => root.select(0))
        }

        PageLoader {
            id: settingsPage

            objectName: "settingsPage"
            wanted: root.currentIndex === 2
            page: "Navigator.qml"
            pageProperties: ({ objectName: "settingsNavigator" })
            onLoaded: settingsPage.screen.start(Qt.resolvedUrl("SettingsScreen.qml"), {
                accountSection: true,
                bottomSpace: root.barSpace
            })
        }
    }

    FloatingTabBar {
        id: tabBar

        blurSource: pages
        currentIndex: root.currentIndex
        onActivated: index => root.select(index)
    }
}
