// Not bound: its components are instantiated by loaders and navigators, which 6.4 refuses
// for bound components.
import QtQuick
import Teko

// Chooses the shell by the available width: the desktop shell from 900 logical pixels on
// (AppRoot.desktopShellWidth, which the root also reads its shell ahead by), else the narrow
// one. Crossing the threshold builds the other shell afresh (on page 0).
Item {
    id: root

    readonly property bool desktop: root.width >= AppRoot.desktopShellWidth
    // Whether the shell in use takes a back request (the narrow one, away from Connection).
    readonly property bool canGoBack: shell.item !== null && shell.item.canGoBack === true

    // A back request that nothing over the shell took.
    function back() {
        if (root.canGoBack)
            shell.item.back();
    }

    objectName: "appShell"

    // Loaded by name: only the shell in use is read and compiled (the other one's pages,
    // lists and sheets would otherwise be prepared before the first frame).
    Loader {
        id: shell

        anchors.fill: parent
        // Nothing is built before the window has given the root its size.
        active: root.width > 0
        source: root.desktop ? "DesktopShell.qml" : "MobileShell.qml"
    }
}
