import QtQuick

// A loader whose item is made when it is first wanted and kept from then on, shown only while
// wanted: a part that is seldom shown costs nothing until it is, and is not made again each
// time it comes back.
Loader {
    id: root

    // Whether the item shows now.
    property bool wanted: false
    property bool _kept: false

    active: root.wanted || root._kept
    visible: root.wanted
    onStatusChanged: {
        if (root.status === Loader.Ready)
            root._kept = true;
    }
}
