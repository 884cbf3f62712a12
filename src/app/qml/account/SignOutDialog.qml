pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Teko

// Asks before signing out: the account's keys leave this device, the others stay.
Popup {
    id: root

    signal confirmed()

    objectName: "signOutDialog"
    parent: Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: root.parent ? Math.min(root.parent.width - 40, 400) : 360
    x: root.parent ? (root.parent.width - root.width) / 2 : 0
    y: root.parent ? (root.parent.height - root.height) / 2 : 0
    padding: 24

    // The dialog is announced by its question and text (Qt 6.4 takes no Accessible attached
    // properties on a popup: they go on the item that holds its content).
    Binding {
        target: root.contentItem ? root.contentItem.parent : null
        property: "Accessible.name"
        value: qsTranslate("account", "Sign out?")
    }
    Binding {
        target: root.contentItem ? root.contentItem.parent : null
        property: "Accessible.description"
        value: qsTranslate("account", "Account keys will be removed from this device. Keys you added manually will stay.")
    }

    Overlay.modal: Rectangle {
        color: Theme.scrim
    }

    background: Rectangle {
        radius: 28
        color: Theme.surface
    }

    contentItem: ColumnLayout {
        spacing: 12

        AppText {
            Layout.fillWidth: true
            style: "sheet"
            wrapMode: Text.Wrap
            text: qsTranslate("account", "Sign out?")
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        AppText {
            Layout.fillWidth: true
            style: "body"
            color: Theme.textSecondary
            wrapMode: Text.Wrap
            text: qsTranslate("account", "Account keys will be removed from this device. Keys you added manually will stay.")
        }

        RowLayout {
            Layout.topMargin: 8
            Layout.alignment: Qt.AlignRight
            spacing: 8

            AppButton {
                objectName: "signOutCancel"
                variant: "plain"
                text: qsTranslate("account", "Cancel")
                onClicked: root.close()
            }

            AppButton {
                objectName: "signOutConfirm"
                variant: "danger"
                text: qsTranslate("account", "Sign out", "dialog")
                onClicked: {
                    root.close();
                    root.confirmed();
                }
            }
        }
    }
}
