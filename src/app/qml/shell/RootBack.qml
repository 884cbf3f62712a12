// Not bound: its components are instantiated by loaders and navigators, which 6.4 refuses
// for bound components.
import QtQuick
import Teko

// Where a back request goes (Escape, the Back key, the mouse's back button): the popup on
// top first (Escape reaches an open popup before this), then the screen on the root
// navigator over the shell, then the shell. Read after the first frame.
Item {
    id: root

    // The root navigator (untyped: it is read later than this) and the shell.
    property var navigator: null
    property AppShell shell: null
    readonly property bool screenOnTop: root.navigator !== null && root.navigator.depth > 0

    function back() {
        if (AppRoot.backToPopup())
            return;
        // Read afresh: a screen that just left may not have told the binding yet.
        if (root.navigator !== null && root.navigator.depth > 0) {
            const top = root.navigator.currentItem;
            if (top && typeof top.leave === "function")
                top.leave();
            else if (root.navigator.depth > 1)
                root.navigator.pop();
            else
                root.navigator.clear();
            return;
        }
        if (root.shell)
            root.shell.back();
    }

    // Escape; the Back key and the mouse's back button arrive as AppRoot.backRequested
    // (a modal popup keeps shortcuts from the items behind it, and they must reach it).
    Shortcut {
        sequence: "Esc"
        enabled: root.screenOnTop || (root.shell !== null && root.shell.canGoBack)
        onActivated: root.back()
    }

    Connections {
        target: AppRoot

        function onBackRequested() {
            root.back();
        }
    }
}
