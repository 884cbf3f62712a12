pragma ComponentBehavior: Bound
import QtQuick

// A page of a shell that is built once it is first wanted (selected) and then stays alive
// for the shell's life. A page given by `page` (its file) is read and compiled only then,
// so neither its types nor the modules they import are read or held before; `pageProperties`
// are its initial properties. It is built at once, in the frame that shows it.
Loader {
    id: root

    // Whether the page should exist now; once true, the page is kept.
    property bool wanted: false
    property url page
    property var pageProperties: ({})
    // The page once built (untyped: a page given by file has no type before it is read).
    readonly property var screen: root.item

    active: false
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
