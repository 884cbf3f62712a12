pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Teko

// A modal bottom sheet on the window's overlay, over the scrim. A dismissible sheet has a
// grabber and a close button and closes on Escape, a press outside or a drag down; one that
// is not dismissible closes only when its owner closes it.
Popup {
    id: root

    property string title
    property string subtitle
    property bool dismissible: true
    default property alias body: bodyHolder.data

    // Slides the sheet down by this share of its height (enter and exit), plus the drag.
    property real _lift: 0
    property real _drag: 0
    readonly property var _inputMethod: Qt.inputMethod
    readonly property real _keyboard: root._inputMethod.visible ? root._inputMethod.keyboardRectangle.height : 0
    readonly property real _maxHeight: root.parent ? root.parent.height * 0.92 - root._keyboard : 600

    parent: Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: root.dismissible ? (Popup.CloseOnEscape | Popup.CloseOnPressOutside) : Popup.NoAutoClose
    width: root.parent ? Math.min(root.parent.width, 640) : 420
    height: Math.min(root.implicitHeight, root._maxHeight)
    x: root.parent ? (root.parent.width - root.width) / 2 : 0
    y: (root.parent ? root.parent.height - root.height - root._keyboard : 0)
       + root._lift * root.height + root._drag
    leftPadding: 20
    rightPadding: 20
    topPadding: 8
    bottomPadding: 34

    onClosed: root._drag = 0

    // The sheet is announced by its title. The popup itself takes no Accessible attached
    // properties in Qt 6.4: they go on the item that holds its content.
    Binding {
        target: root.contentItem ? root.contentItem.parent : null
        property: "Accessible.name"
        value: root.title
    }

    Overlay.modal: Rectangle {
        color: Theme.scrim
    }

    enter: Transition {
        NumberAnimation { property: "_lift"; from: 1; to: 0; duration: Theme.reducedMotion ? 0 : 260; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "_lift"; from: 0; to: 1; duration: Theme.reducedMotion ? 0 : 200; easing.type: Easing.InCubic }
    }

    background: Rectangle {
        radius: 32
        color: Theme.surface

        SoftShadow {
            color: Qt.rgba(0, 0, 0, Theme.dark ? 0.5 : 0.16)
            offsetY: -4
            blur: 30
            spread: -4
            cornerRadius: 32
        }
        // Only the top corners are round.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 32
            color: Theme.surface
        }
    }

    // The one child of the popup's content: the popup takes its implicit size from it.
    Item {
        implicitWidth: root.availableWidth
        implicitHeight: top.height + 16 + bodyHolder.childrenRect.height

        Column {
            id: top
            width: parent.width

            Item {
                width: parent.width
                height: root.dismissible ? 5 + 14 : 16

                Rectangle {
                    objectName: "sheetGrabber"
                    visible: root.dismissible
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 36
                    height: 5
                    radius: 2.5
                    color: Theme.borderStrong
                }
            }

            SheetHeader {
                width: parent.width
                visible: root.title.length > 0 || root.dismissible
                title: root.title
                subtitle: root.subtitle
                closable: root.dismissible
                onCloseClicked: root.close()
            }

            DragHandler {
                enabled: root.dismissible
                target: null
                xAxis.enabled: false
                onTranslationChanged: root._drag = Math.max(0, translation.y)
                onActiveChanged: if (!active) root._settleDrag()
            }
        }

        Item {
            id: bodyHolder
            anchors.top: top.bottom
            anchors.topMargin: 16
            anchors.bottom: parent.bottom
            width: parent.width
            clip: true
        }
    }

    function _settleDrag() {
        if (root._drag > Math.min(120, root.height / 3))
            root.close()
        else
            root._drag = 0
    }
}
