pragma ComponentBehavior: Bound
import QtQuick
import Teko

// Measures every stored server once the frame now being prepared has been drawn, so the
// page the user switched to appears first.
Item {
    id: root

    required property AppStateView appState
    property bool pending: false
    property bool drawnOnce: false

    // A frame has been drawn (the first one included).
    signal drawn

    function request() {
        root.pending = true;
        if (root.Window.window)
            root.Window.window.update();
    }

    Connections {
        target: root.Window.window
        // Only listens while it still waits for something.
        enabled: root.pending || !root.drawnOnce

        // What follows the frame runs once the frame's own handling is done.
        function onFrameSwapped() {
            if (!root.drawnOnce) {
                root.drawnOnce = true;
                Qt.callLater(() => root.drawn());
            }
            if (!root.pending)
                return;
            root.pending = false;
            Qt.callLater(() => root.appState.probeAll());
        }
    }
}
