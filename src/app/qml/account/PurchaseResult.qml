// Not bound: its components are instantiated by loaders and navigators, which 6.4 refuses
// for bound components.
import QtQuick
import QtQuick.Layouts
import Teko

// How a purchase ended: paid, renewed, not confirmed in time, or a promo code applied.
ColumnLayout {
    id: root

    // paid, timeout or promoDone
    property string stage
    property bool renewing: false
    readonly property bool success: root.stage !== "timeout"

    signal done()

    objectName: "purchaseResult"
    spacing: 12

    Rectangle {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 8
        implicitWidth: 64
        implicitHeight: 64
        radius: 32
        color: root.success ? Theme.successSoft : Theme.dangerSoft

        AppIcon {
            anchors.centerIn: parent
            name: root.success ? "check" : "alert"
            size: 30
            color: root.success ? Theme.successText : Theme.dangerText
        }
    }

    AppText {
        objectName: "purchaseResultTitle"
        Layout.fillWidth: true
        Layout.topMargin: 4
        horizontalAlignment: Text.AlignHCenter
        style: "sheet"
        wrapMode: Text.Wrap
        text: root.stage === "timeout" ? qsTranslate("account", "Payment not confirmed")
            : root.stage === "promoDone" ? qsTranslate("account", "Promo code applied")
            : root.renewing ? qsTranslate("account", "Key renewed")
            : qsTranslate("account", "Paid")
    }

    AppText {
        objectName: "purchaseResultText"
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        style: "body"
        color: Theme.textSecondary
        wrapMode: Text.Wrap
        text: root.stage === "timeout"
            ? qsTranslate("account", "If you paid, the key will appear automatically once the payment goes through. If not, please try again.")
            : root.stage === "paid" && root.renewing
            ? qsTranslate("account", "The new expiry date is already in the app.")
            : qsTranslate("account", "Your new key is already in “Servers” – you can connect.")
    }

    AppButton {
        objectName: "purchaseDone"
        Layout.fillWidth: true
        Layout.topMargin: 8
        variant: "primary"
        size: "lg"
        fullWidth: true
        text: qsTranslate("account", "Done")
        onClicked: root.done()
    }
}
