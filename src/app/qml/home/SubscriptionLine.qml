// Not bound: 6.4 refuses to build a bound component in a loader.
import QtQuick
import QtQuick.Layouts
import Teko

// The line under the summary card: the subscription's end and traffic with a Renew button,
// or, when it ends within 72 hours (or has ended), the alert banner.
Item {
    id: root

    readonly property AppStateView appState: AppStateScope.appState
    readonly property var expiry: root.appState.lineExpiry
    readonly property bool soon: Format.expiresSoon(root.expiry)
    readonly property string detail: root.detailText(UiLanguage.locale)

    function detailText(locale: string): string {
        const hasExpiry = root.expiry !== undefined && root.expiry !== null;
        const until = hasExpiry ? Format.until(root.expiry, locale) : "";
        const traffic = Format.traffic(root.appState.lineUsed, root.appState.lineTotal, locale);
        if (until !== "" && traffic !== "")
            return until + " · " + traffic;
        return until + traffic;
    }

    function bannerText(locale: string): string {
        if (!root.soon)
            return "";
        const left = Format.timeLeft(root.expiry, locale);
        return left === "" ? qsTranslate("home", "Subscription has ended")
                           : qsTranslate("home", "Subscription ends %1").arg(left);
    }

    // Signs in when needed, then the purchase sheet renewing this subscription's key.
    function renew() {
        const account = AccountScope.account;
        if (account)
            account.renewSubscription(root.appState.lineSubscriptionId, root.appState.summaryName);
    }

    objectName: "subscriptionLine"
    implicitHeight: root.soon ? banner.implicitHeight : (root.detail === "" ? 0 : line.implicitHeight)
    visible: root.soon || root.detail !== ""

    // Each made only while it shows (most stored servers have no subscription to tell of).
    Loader {
        id: banner

        anchors.left: parent.left
        anchors.right: parent.right
        active: root.soon
        sourceComponent: AlertBanner {
            objectName: "expiryBanner"
            message: root.bannerText(UiLanguage.locale)
            actionLabel: qsTranslate("home", "Renew")
            onActionClicked: root.renew()
        }
    }

    Loader {
        id: line

        anchors.left: parent.left
        anchors.right: parent.right
        active: !root.soon && root.detail !== ""
        sourceComponent: RowLayout {
            spacing: 8

            AppText {
                objectName: "subscriptionDetail"
                Layout.fillWidth: true
                Layout.leftMargin: 4
                style: "small13"
                color: Theme.textMuted
                num: true
                elide: Text.ElideRight
                maximumLineCount: 1
                text: root.detail
            }

            AppButton {
                variant: "plain"
                text: qsTranslate("home", "Renew")
                onClicked: root.renew()
            }
        }
    }
}
