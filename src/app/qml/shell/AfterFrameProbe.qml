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
                root._announce = true;
            }
            if (root.pending) {
                root.pending = false;
                root._probe = true;
            }
            afterFrame.start();
        }
    }

    property bool _announce: false
    property bool _probe: false

    Timer {
        id: afterFrame

        interval: 0
        onTriggered: {
            if (root._probe) {
                root._probe = false;
                root.appState.probeAll();
            }
            if (root._announce) {
                root._announce = false;
                root.drawn();
            }
        }
    }
}
