pragma ComponentBehavior: Bound
import QtQuick

// A page of a shell that is built once it is first wanted (shown, or the first frame is on
// screen) and then stays alive for the shell's life. A page given by `page` (its file) is
// read and compiled only then, so neither its types nor the modules they import are
// prepared before the first frame; `pageProperties` are its initial properties.
Loader {
    id: root

    // Whether the page should exist now; once true, the page is kept.
    property bool wanted: false
    property url page
    property var pageProperties: ({})
    // The page once built (untyped: a page given by file has no type before it is read).
    readonly property var screen: root.item

    active: false
    // A page built in the background does not hold up the frame being shown.
    asynchronous: !root.visible
    onWantedChanged: root.build()
    Component.onCompleted: root.build()

    function build() {
        if (!root.wanted || root.active)
            return;
        if (String(root.page).length > 0)
            root.setSource(root.page, root.pageProperties);
        root.active = true;
    }
}
