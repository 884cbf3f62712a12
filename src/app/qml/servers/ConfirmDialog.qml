pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Teko

// Asks before something is removed: a title, a text, "Cancel" and a danger-coloured
// "Delete". Closing it any other way (Escape, a press outside) is the same as "Cancel".
// Built when needed and destroyed once closed.
Popup {
    id: root

    property string title
    property string text

    // "Delete" was pressed.
    signal confirmed

    property bool _confirmed: false

    parent: Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min(parent ? parent.width - 48 : 360, 380)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    padding: 24

    onClosed: {
        if (root._confirmed)
            root.confirmed();
        root.destroy();
    }

    // The dialog is announced by its title and text (Qt 6.4 takes no Accessible attached
    // properties on a popup: they go on the item that holds its content).
    Binding {
        target: root.contentItem ? root.contentItem.parent : null
        property: "Accessible.name"
        value: root.title
    }
    Binding {
        target: root.contentItem ? root.contentItem.parent : null
        property: "Accessible.description"
        value: root.text
    }

    Overlay.modal: Rectangle {
        color: Theme.scrim
    }

    background: Rectangle {
        radius: 28
        color: Theme.surface
    }

    contentItem: ColumnLayout {
        objectName: "confirmDialog"
        spacing: 12

        AppText {
            objectName: "confirmTitle"
            Layout.fillWidth: true
            style: "sheet"
            wrapMode: Text.Wrap
            text: root.title
            Accessible.role: Accessible.Heading
            Accessible.name: root.title
        }

        AppText {
            objectName: "confirmText"
            Layout.fillWidth: true
            style: "small"
            color: Theme.textSecondary
            wrapMode: Text.Wrap
            text: root.text
        }

        RowLayout {
            Layout.topMargin: 8
            Layout.alignment: Qt.AlignRight
            spacing: 8

            AppButton {
                objectName: "confirmCancel"
                variant: "secondary"
                text: qsTranslate("servers", "Cancel")
                onClicked: root.close()
            }

            AppButton {
                objectName: "confirmDelete"
                variant: "danger"
                text: qsTranslate("servers", "Delete")
                onClicked: {
                    root._confirmed = true;
                    root.close();
                }
            }
        }
    }
}
