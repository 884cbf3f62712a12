// Not bound: its components are instantiated by loaders and navigators, which 6.4 refuses
// for bound components.
import QtQuick
import Teko

// The root of the window: the three scopes every screen looks its controllers up in, and
// the root navigator whose first screen is the shell.
Rectangle {
    id: root

    required property AppStateView appState

    color: Theme.background
    implicitWidth: 420
    implicitHeight: 760

    AppStateScope {
        anchors.fill: parent
        appState: root.appState

        AccountScope {
            anchors.fill: parent

            UpdateScope {
                anchors.fill: parent

                Navigator {
                    objectName: "rootNavigator"
                    anchors.fill: parent
                    initialItem: AppShell {}
                }
            }
        }
    }
}
