// Not bound: its components are instantiated by loaders and navigators, which 6.4 refuses
// for bound components.
import QtQuick
import Teko

// The root of the window: the three scopes every screen looks its controllers up in, the
// shell, and over it the root navigator for screens that cover the whole shell.
Rectangle {
    id: root

    required property AppStateView appState
    // Set once the first frame is on screen. The window-wide sheets are read after it.
    property bool shown: false
    // Sheets asked for before the sheets were read: [name, properties] in order.
    property var _pendingSheets: []
    // The root navigator once it is read (untyped: its type is not read before that).
    readonly property var _navigator: rootNavigator.item
    // The account has asked for something: its requests (and the root navigator its screen
    // goes onto) are read then, not before. Until then the controls library they are made
    // of is neither read nor held.
    property bool _accountWanted: false
    // What the account asked for before its requests were read: ["screen"] or
    // ["purchase", keyId, title], in order.
    property var _pendingAccount: []

    function _readAccountRequests() {
        root._accountWanted = true;
    }

    color: Theme.background
    implicitWidth: 420
    implicitHeight: 760

    Connections {
        target: root.Window.window
        enabled: !root.shown

        // What waits for the first frame starts once the frame's own handling is done.
        function onFrameSwapped() {
            afterFirstFrame.start();
        }
    }

    Timer {
        id: afterFirstFrame

        interval: 0
        onTriggered: root.shown = true
    }

    AppStateScope {
        anchors.fill: parent
        appState: root.appState

        AccountScope {
            anchors.fill: parent
            account: AppRoot.account

            UpdateScope {
                anchors.fill: parent
                controller: AppRoot.updates

                AppShell {
                    id: shell

                    anchors.fill: parent
                    // Under a screen of the root navigator, once it has come in, the shell
                    // takes no input and no keyboard focus (Tab stays on that screen).
                    enabled: root._navigator === null || root._navigator.depth === 0 || root._navigator.busy
                }

                // A Navigator, empty (and hidden) until a screen is pushed onto it.
                Loader {
                    id: rootNavigator

                    objectName: "rootNavigatorLoader"
                    anchors.fill: parent
                    active: root._accountWanted
                    asynchronous: true
                    source: "shell/Navigator.qml"
                    visible: root._navigator !== null && root._navigator.depth > 0
                    onLoaded: root._navigator.objectName = "rootNavigator"
                }

                Loader {
                    id: sheets

                    anchors.fill: parent
                    active: root.shown
                    source: "shell/RootSheets.qml"
                    onLoaded: {
                        const pending = root._pendingSheets;
                        root._pendingSheets = [];
                        for (const request of pending)
                            sheets.item.show(request[0], request[1]);
                    }
                }

                Connections {
                    target: AppRoot
                    enabled: sheets.status !== Loader.Ready

                    function onSheetRequested(name: string, properties: var) {
                        root._pendingSheets.push([name, properties]);
                        root.shown = true;
                    }
                }
                // Back requests: to a popup, a screen over the shell, or the shell.
                Loader {
                    active: root.shown
                    source: "shell/RootBack.qml"
                    onLoaded: {
                        item.shell = shell;
                        item.navigator = Qt.binding(() => root._navigator);
                    }
                }
                // What the account asks for (its screen, the purchase sheet), read when it
                // first asks, like the navigator it pushes onto.
                Loader {
                    id: accountRequests

                    active: root._accountWanted
                    source: "account/AccountRequests.qml"
                    onLoaded: {
                        item.navigator = Qt.binding(() => root._navigator);
                        const pending = root._pendingAccount;
                        root._pendingAccount = [];
                        for (const request of pending) {
                            if (request[0] === "screen")
                                item.openAccountScreen();
                            else
                                AppRoot.openSheet("purchase", { keyId: request[1], renewTitle: request[2] });
                        }
                    }
                }

                // Until then the requests are kept here. They are read once the signal has
                // been handled, so the requests' own handlers never see the one kept here.
                Connections {
                    target: AppRoot.account
                    enabled: accountRequests.status !== Loader.Ready
                    ignoreUnknownSignals: true

                    function onAccountScreenRequested() {
                        root._pendingAccount.push(["screen"]);
                        Qt.callLater(root._readAccountRequests);
                    }

                    function onPurchaseRequested(keyId: real, title: string) {
                        root._pendingAccount.push(["purchase", keyId, title]);
                        Qt.callLater(root._readAccountRequests);
                    }
                }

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
