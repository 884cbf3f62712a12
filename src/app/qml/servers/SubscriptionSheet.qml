pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Teko

// One subscription's sheet: its title and server count, the card with its end date, traffic
// (with a bar of the share used) and last update, its last error, and the actions: download
// the server list again, open the provider's site, move an account key to another country,
// delete the subscription after a question. It follows the state while open: a refresh
// finishing shows at once, and a subscription that went leaves the sheet empty.
AppSheet {
    id: root

    required property string subscriptionId
    readonly property AppStateView appState: AppStateScope.appState
    readonly property SubscriptionEntry entry: subscriptions.find(root.subscriptionId)
    readonly property bool hasExpiry: root.entry !== null && root.entry.expiry !== undefined
                                      && root.entry.expiry !== null
    readonly property string trafficText: root.entry ? Format.traffic(root.entry.used, root.entry.total, UiLanguage.locale) : ""
    readonly property real share: root.entry ? Format.trafficShare(root.entry.used, root.entry.total) : -1
    readonly property bool hasShare: root.trafficText !== "" && root.share >= 0
    readonly property bool hasUpdated: root.entry !== null && root.entry.updatedAt !== undefined
                                       && root.entry.updatedAt !== null
    readonly property var account: AccountScope.account
    readonly property var accountKey: {
        const account = root.account;
        if (!root.entry || !account || typeof account.isFromAccount !== "function"
                || typeof account.keyForSubscription !== "function"
                || !account.isFromAccount(root.subscriptionId))
            return null;
        const key = account.keyForSubscription(root.subscriptionId);
        return key && key.canChangeLocation ? key : null;
    }

    function askDelete() {
        const entry = root.entry;
        if (!entry)
            return;
        const dialog = confirmDialog.createObject(root.parent, {
            title: qsTranslate("servers", "Delete subscription?"),
            text: qsTranslate("servers", "“%1” and all its servers (%2) will be removed from this device.")
                  .arg(entry.title).arg(entry.serverCount)
        }) as ConfirmDialog;
        const id = root.subscriptionId;
        const state = root.appState;
        dialog.confirmed.connect(() => {
            if (!root.opened)
                return;
            root.close();
            state.removeSubscription(id);
        });
        dialog.open();
    }

    objectName: "subscriptionSheet"
    title: root.entry ? root.entry.title : ""
    subtitle: root.entry ? qsTranslate("servers", "Subscription · %n server(s)", "", root.entry.serverCount) : ""

    SubscriptionIndex {
        id: subscriptions

        model: root.appState.subscriptions
    }

    Component {
        id: confirmDialog

        ConfirmDialog {}
    }

    ColumnLayout {
        objectName: "subscriptionBody"
        // What the sheet's header shows, for those that read the body.
        readonly property string sheetTitle: root.title
        readonly property string sheetSubtitle: root.subtitle

        width: parent.width
        visible: root.entry !== null
        spacing: 0

        AppList {
            objectName: "subscriptionInfo"
            Layout.fillWidth: true
            Layout.bottomMargin: 12
            visible: root.hasExpiry || root.trafficText !== "" || root.hasUpdated

            InfoLine {
                objectName: "infoValidUntil"
                visible: root.hasExpiry
                label: qsTranslate("servers", "Valid until")
                value: root.hasExpiry ? Format.date(root.entry.expiry, UiLanguage.locale) : ""
                valueColor: root.hasExpiry && Format.expiresSoon(root.entry.expiry) ? Theme.warningText : Theme.textSecondary
            }

            InfoLine {
                objectName: "infoTraffic"
                visible: root.trafficText !== ""
                label: qsTranslate("servers", "Traffic")
                value: root.trafficText

                Rectangle {
                    objectName: "trafficBar"
                    visible: root.hasShare
                    width: parent.width
                    height: 6
                    radius: 3
                    color: Theme.surfaceAlt
                    Accessible.role: Accessible.ProgressBar
                    Accessible.name: qsTranslate("servers", "Traffic used")
                    Accessible.description: Math.round(root.share * 100) + "%"

                    Rectangle {
                        width: parent.width * Math.min(1, Math.max(0, root.share))
                        height: parent.height
                        radius: 3
                        color: root.share >= 0.9 ? Theme.warning : Theme.accent
                    }
                }
            }

            InfoLine {
                objectName: "infoUpdated"
                visible: root.hasUpdated
                label: qsTranslate("servers", "Updated")
                value: root.hasUpdated ? Format.updatedAt(root.entry.updatedAt, UiLanguage.locale) : ""
            }
        }

        AppText {
            objectName: "sheetError"
            Layout.fillWidth: true
            Layout.bottomMargin: 12
            visible: root.entry !== null && typeof root.entry.lastError === "string"
            style: "small13"
            wrapMode: Text.Wrap
            color: Theme.dangerText
            text: root.entry && typeof root.entry.lastError === "string"
                  ? qsTranslate("servers", "Update failed: %1").arg(root.entry.lastError) : ""
        }

        SheetAction {
            objectName: "sheetRefresh"
            Layout.fillWidth: true
            iconName: "refresh"
            text: qsTranslate("servers", "Refresh server list")
            busy: root.entry !== null && root.entry.refreshing
            onClicked: root.appState.refreshSubscription(root.subscriptionId)
        }

        SheetAction {
            objectName: "sheetProviderSite"
            Layout.fillWidth: true
            visible: root.entry !== null && root.entry.providerUrl !== ""
            topBorder: true
            iconName: "link"
            text: qsTranslate("servers", "Provider website")
            onClicked: root.appState.openProviderSite(root.subscriptionId)
        }

        SheetAction {
            objectName: "sheetCountry"
            Layout.fillWidth: true
            visible: root.accountKey !== null
            topBorder: true
            iconName: "globe"
            text: root.accountKey ? qsTranslate("servers", "Country") + " · " + (root.accountKey.location ?? "") : ""
            onClicked: {
                const key = root.accountKey;
                const id = root.subscriptionId;
                root.close();
                AppRoot.openSheet("location", { keyId: key.id, subscriptionId: id });
            }
        }

        SheetAction {
            objectName: "sheetDelete"
            Layout.fillWidth: true
            topBorder: true
            danger: true
            iconName: "trash"
            text: qsTranslate("servers", "Delete subscription")
            onClicked: root.askDelete()
        }
    }
}
