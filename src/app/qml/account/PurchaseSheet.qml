// Not bound: its components are instantiated by loaders and navigators, which 6.4 refuses
// for bound components.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Teko

// Buying a new key or renewing one: location, duration and payment method, then the payment
// page in the browser and the wait for the payment; or a promo code. Closing the sheet ends
// the wait (a payment made later still arrives with the next sync).
AppSheet {
    id: root

    // The key to renew; -1 buys a new key.
    property real keyId: -1
    property string renewTitle
    readonly property alias flow: flow
    readonly property bool renewing: root.keyId >= 0
    readonly property string stage: flow.stage
    readonly property bool inForm: root.stage === "form" || root.stage === "creating"
    readonly property bool inResult: root.stage === "paid" || root.stage === "timeout" || root.stage === "promoDone"
    readonly property real _maxBody: (root.parent ? root.parent.height * 0.92 : 600) - 110

    objectName: "purchaseSheet"
    title: root.renewing ? qsTranslate("account", "Renew key") : qsTranslate("account", "Buy a key")
    subtitle: root.renewing ? root.renewTitle : ""

    Component.onCompleted: Qt.callLater(flow.start)
    onClosed: flow.stop()

    PurchaseFlow {
        id: flow

        account: AccountScope.account
        renewKeyId: root.keyId
        onCloseRequested: root.close()
        onMessage: text => sheetSnack.show(text)
    }

    Item {
        width: parent.width
        implicitHeight: scroller.height
        height: scroller.height

        Flickable {
            id: scroller

            width: parent.width
            height: Math.min(body.implicitHeight, root._maxBody)
            contentWidth: width
            contentHeight: body.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: body

                width: scroller.width
                spacing: 0

                Item {
                    objectName: "purchaseLoading"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 120
                    visible: flow.loading

                    Spinner {
                        anchors.centerIn: parent
                        size: 32
                    }
                }

                AppText {
                    objectName: "purchaseLoadError"
                    Layout.fillWidth: true
                    Layout.bottomMargin: 12
                    visible: flow.loadError.length > 0
                    style: "body"
                    color: Theme.dangerText
                    wrapMode: Text.Wrap
                    text: qsTranslate("account", "Couldn't load plans: %1").arg(flow.loadError)
                }

                PurchaseForm {
                    Layout.fillWidth: true
                    visible: root.inForm && !flow.loading && flow.loadError.length === 0
                    flow: flow
                    renewing: root.renewing
                }

                PurchaseWaiting {
                    Layout.fillWidth: true
                    visible: root.stage === "waiting"
                    onOpenAgain: flow.openPaymentAgain()
                    onCancel: root.close()
                }

                PurchaseResult {
                    Layout.fillWidth: true
                    visible: root.inResult
                    stage: root.stage
                    renewing: root.renewing
                    onDone: root.close()
                }
            }
        }

        // A failure, over the sheet's foot for 4 seconds (the window's own bar is under the sheet).
        SnackBar {
            id: sheetSnack

            function show(message: string) {
                sheetSnack.text = message;
                sheetTimer.restart();
            }

            objectName: "purchaseSnack"
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width
            text: ""

            Timer {
                id: sheetTimer

                interval: 4000
                onTriggered: sheetSnack.text = ""
            }
        }
    }
}
