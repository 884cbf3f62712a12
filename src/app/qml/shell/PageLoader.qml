pragma ComponentBehavior: Bound
import QtQuick

// A page of a shell that is built once it is first wanted (shown, or the first frame is on
// screen) and then stays alive for the shell's life.
Loader {
    id: root

    // Whether the page should exist now; once true, the page is kept.
    property bool wanted: false

    active: false
    // A page built in the background does not hold up the frame being shown.
    asynchronous: !root.visible
    onWantedChanged: root.build()
    Component.onCompleted: root.build()

    function build() {
        if (root.wanted)
            root.active = true;
    }
}
