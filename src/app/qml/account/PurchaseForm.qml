// Not bound: its components are instantiated by loaders and navigators, which 6.4 refuses
// for bound components.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Teko

// The choices of the purchase sheet: where (new keys), how long, how to pay, and the pay
// button; or the promo code form.
ColumnLayout {
    id: root

    required property PurchaseFlow flow
    property bool renewing: false
    readonly property bool creating: root.flow.stage === "creating"
    readonly property var plan: root.flow.selectedPlan >= 0 ? root.flow.plans[root.flow.selectedPlan] : null
    readonly property string methodLabel: root.flow.method === 1 ? qsTranslate("account", "Bank card") : qsTranslate("account", "SBP")

    spacing: 0

    SectionHeader {
        Layout.fillWidth: true
        visible: !root.renewing && root.flow.locations.length > 0
        text: qsTranslate("account", "Location")
    }

    Flow {
        Layout.fillWidth: true
        Layout.bottomMargin: 20
        visible: !root.renewing && root.flow.locations.length > 0
        spacing: 8

        ChoiceChip {
            objectName: "purchaseLocationAuto"
            text: qsTranslate("account", "Auto")
            selected: root.flow.selectedLocation.length === 0
            onClicked: root.flow.selectLocation("")
        }

        Repeater {
            model: root.renewing ? [] : root.flow.locations

            ChoiceChip {
                required property var modelData

                objectName: "purchaseLocation_" + modelData.key
                text: modelData.label.length > 0 ? modelData.label : modelData.country
                flagCode: modelData.flagCode
                selected: root.flow.selectedLocation === modelData.key
                onClicked: root.flow.selectLocation(modelData.key)
            }
        }
    }

    SectionHeader {
        Layout.fillWidth: true
        visible: !root.flow.promoMode
        text: qsTranslate("account", "Duration")
    }

    AppList {
        objectName: "purchasePlans"
        Layout.fillWidth: true
        Layout.bottomMargin: 20
        visible: !root.flow.promoMode

        Repeater {
            // Hidden from the list's separators; the rows it makes are shown.
            visible: false
            model: root.flow.plans

            PlanRow {
                required property var modelData

                plan: modelData
                selected: index === root.flow.selectedPlan
                priceText: root.flow.priceText(modelData.price, UiLanguage.locale)
                onClicked: root.flow.selectPlan(index)
            }
        }
    }

    SectionHeader {
        Layout.fillWidth: true
        text: qsTranslate("account", "Payment")
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        ChoiceChip {
            objectName: "purchaseMethodSbp"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            text: qsTranslate("account", "SBP")
            selected: !root.flow.promoMode && root.flow.method === 0
            onClicked: root.flow.selectMethod(0)
        }

        ChoiceChip {
            objectName: "purchaseMethodCard"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            text: qsTranslate("account", "Card")
            selected: !root.flow.promoMode && root.flow.method === 1
            onClicked: root.flow.selectMethod(1)
        }

        ChoiceChip {
            objectName: "purchaseMethodPromo"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            visible: !root.renewing
            text: qsTranslate("account", "Promo code")
            selected: root.flow.promoMode
            onClicked: root.flow.enterPromo()
        }
    }

    // The payment.
    AppText {
        objectName: "purchaseMinimumNote"
        Layout.fillWidth: true
        Layout.topMargin: 12
        visible: !root.flow.promoMode && root.plan !== null && !root.flow.canPay
        style: "small"
        color: Theme.warningText
        wrapMode: Text.Wrap
        text: qsTranslate("account", "%1: from %2 ₽ – choose a longer plan or another method.").arg(root.methodLabel).arg(root.flow.methodMinimum)
    }

    AppButton {
        objectName: "purchasePay"
        Layout.fillWidth: true
        Layout.topMargin: 16
        visible: !root.flow.promoMode
        variant: "primary"
        size: "lg"
        fullWidth: true
        enabled: root.flow.canPay
        busy: root.creating
        text: root.plan !== null
            ? qsTranslate("account", "Pay %1").arg(root.flow.priceText(root.plan.price, UiLanguage.locale))
            : qsTranslate("account", "Pay")
        onClicked: root.flow.pay()
    }

    SectionFooter {
        Layout.fillWidth: true
        visible: !root.flow.promoMode
        horizontalAlignment: Text.AlignHCenter
        text: qsTranslate("account", "Payment opens on the secure checkout page.")
    }

    // The promo code.
    TextField {
        id: promoField

        objectName: "purchasePromoField"
        Layout.fillWidth: true
        Layout.topMargin: 16
        visible: root.flow.promoMode
        enabled: !root.creating
        placeholderText: qsTranslate("account", "Promo code")
        font.capitalization: Font.AllUppercase
        font.family: Theme.textFont
        font.pixelSize: 16
        color: Theme.text
        placeholderTextColor: Theme.textFaint
        leftPadding: 16
        rightPadding: 16
        implicitHeight: 52
        inputMethodHints: Qt.ImhUppercaseOnly | Qt.ImhNoPredictiveText
        Accessible.name: qsTranslate("account", "Promo code")
        onAccepted: root.flow.redeem(promoField.text)
        background: Rectangle {
            radius: 16
            color: Theme.surfaceAlt
            border.width: promoField.activeFocus ? 2 : 1
            border.color: promoField.activeFocus ? Theme.accent : Theme.border
        }
    }

    SectionFooter {
        Layout.fillWidth: true
        visible: root.flow.promoMode
        text: qsTranslate("account", "Creates a new key with the promo code's duration and traffic. Each promo code can be used once per account.")
    }

    AppButton {
        objectName: "purchaseRedeem"
        Layout.fillWidth: true
        Layout.topMargin: 12
        visible: root.flow.promoMode
        variant: "primary"
        size: "lg"
        fullWidth: true
        enabled: promoField.text.trim().length > 0
        busy: root.creating
        text: qsTranslate("account", "Redeem promo code")
        onClicked: root.flow.redeem(promoField.text)
    }
}
