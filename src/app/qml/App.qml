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
            account: AppRoot.account

            UpdateScope {
                anchors.fill: parent
                controller: AppRoot.updates

                Navigator {
                    objectName: "rootNavigator"
                    anchors.fill: parent
                    initialItem: AppShell {}
                }

                RootSheets {
                    anchors.fill: parent
                }
                AccountRequests {}

                // Messages from outside any screen (the outcome of a link), above the pages.
                SnackBar {
                    id: rootSnack

                    objectName: "rootSnackBar"
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 104
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(root.width - 40, 640)
                    text: ""

                    Timer {
                        id: rootSnackTimer

                        onTriggered: rootSnack.text = ""
                    }

                    Connections {
                        target: AppRoot

                        function onSnack(text: string, milliseconds: int) {
                            rootSnack.text = text;
                            rootSnackTimer.interval = milliseconds;
                            rootSnackTimer.restart();
                        }
                    }
                }
            }
        }
    }
}
