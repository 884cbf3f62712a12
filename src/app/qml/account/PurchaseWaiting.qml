// Not bound: its components are instantiated by loaders and navigators, which 6.4 refuses
// for bound components.
import QtQuick
import QtQuick.Layouts
import Teko

// The purchase sheet while the payment page is open: the wait, opening the page again, or
// giving up.
ColumnLayout {
    id: root

    signal openAgain()
    signal cancel()

    objectName: "purchaseWaiting"
    spacing: 12

    Spinner {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 8
        size: 44
        color: Theme.accent
    }

    AppText {
        Layout.fillWidth: true
        Layout.topMargin: 8
        horizontalAlignment: Text.AlignHCenter
        style: "sheet"
        wrapMode: Text.Wrap
        text: qsTranslate("account", "Waiting for payment")
    }

    AppText {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        style: "body"
        color: Theme.textSecondary
        wrapMode: Text.Wrap
        text: qsTranslate("account", "Pay in the window that opened and come back here – the key will appear automatically.")
    }

    AppButton {
        objectName: "purchaseOpenAgain"
        Layout.fillWidth: true
        Layout.topMargin: 8
        variant: "primary"
        size: "lg"
        fullWidth: true
        text: qsTranslate("account", "Open payment again")
        onClicked: root.openAgain()
    }

    AppButton {
        objectName: "purchaseCancel"
        Layout.fillWidth: true
        variant: "plain"
        fullWidth: true
        text: qsTranslate("account", "Cancel")
        onClicked: root.cancel()
    }
}
