pragma ComponentBehavior: Bound
import QtQuick

// Shows one object made from a Component, sized by it. Unlike a Loader it creates the object
// in the component's own context, so components declared in files with bound component
// behaviour work too.
Item {
    id: root

    property Component component
    property Item _item: null
    property bool _ready: false

    function _rebuild() {
        if (root._item)
            root._item.destroy()
        root._item = root.component ? root.component.createObject(root) : null
    }

    implicitWidth: root._item ? root._item.width : 0
    implicitHeight: root._item ? root._item.height : 0
    width: implicitWidth
    height: implicitHeight

    onComponentChanged: if (root._ready) root._rebuild()
    Component.onCompleted: {
        root._ready = true
        root._rebuild()
    }
}
