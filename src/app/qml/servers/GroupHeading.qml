pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Teko

// The head of one group of the server list, drawn as the list's section heading. On the
// servers page: the subscription's title, its detail line (from the account, time left,
// traffic), its last error and the actions button, then the card's first rows: the key's
// country for an account key that can move, and the automatic row for two or more servers.
// On the panel (compact): the title only with two or more groups, the actions button, then
// the automatic row. Standalone servers are headed "Individual keys".
ColumnLayout {
    id: root

    // The list's section: a subscription's id, or "standalone".
    property string section
    required property SubscriptionIndex index
    property bool compact: false
    readonly property bool standalone: root.section === "standalone"
    readonly property string subscriptionId: root.standalone ? "" : root.section
    readonly property SubscriptionEntry entry: root.standalone ? null : root.index.find(root.section)
    readonly property bool showTitle: !root.compact || root.standalone || root.index.count >= 2
    readonly property bool showAuto: root.entry !== null && root.entry.serverCount >= 2
    readonly property var account: AccountScope.account
    readonly property var accountKey: {
        const account = root.account;
        if (root.compact || root.standalone || !account || typeof account.keyForSubscription !== "function")
            return null;
        // The calls below are not watched; reading keyList makes the binding follow the
        // account's changes (a sync brings or takes keys).
        if (!account.keyList)
            return null;
        if (typeof account.isFromAccount === "function" && !account.isFromAccount(root.section))
            return null;
        const key = account.keyForSubscription(root.section);
        return key && key.canChangeLocation ? key : null;
    }
    readonly property bool fromAccount: {
        const account = root.account;
        return !root.standalone && !!account && typeof account.isFromAccount === "function"
               && !!account.keyList && account.isFromAccount(root.section);
    }
    readonly property string detail: {
        const entry = root.entry;
        if (!entry)
            return "";
        const parts = [];
        if (root.fromAccount)
            parts.push(qsTranslate("servers", "From account"));
        if (entry.expiry !== undefined && entry.expiry !== null)
            parts.push(Format.until(entry.expiry, UiLanguage.locale));
        const traffic = Format.traffic(entry.used, entry.total, UiLanguage.locale);
        if (traffic !== "")
            parts.push(traffic);
        return parts.join(" · ");
    }
    // The card starts in the heading (rows above the servers).
    readonly property bool hasRows: root.showAuto || root.accountKey !== null

    signal autoPicked(string subscriptionId)
    signal actionsAsked(string subscriptionId)
    signal locationAsked(var key, string subscriptionId)

    spacing: 0

    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: root.compact ? 14 : 24
        Layout.bottomMargin: root.compact ? 6 : 10
        Layout.leftMargin: 4
        visible: root.showTitle || (!root.standalone && root.compact)
        spacing: 8

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3

            AppText {
                objectName: "groupTitle"
                Layout.fillWidth: true
                visible: root.showTitle
                style: root.compact ? "small13" : "body"
                font.weight: root.compact ? Font.DemiBold : Font.DemiBold
                color: root.compact ? Theme.textMuted : Theme.text
                elide: Text.ElideRight
                maximumLineCount: 1
                text: root.standalone ? qsTranslate("servers", "Individual keys")
                                      : (root.entry ? root.entry.title : "")
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            AppText {
                objectName: "groupDetail"
                Layout.fillWidth: true
                visible: !root.compact && root.detail !== ""
                style: "small13"
                elide: Text.ElideRight
                maximumLineCount: 1
                color: root.entry && root.entry.expiry !== undefined && root.entry.expiry !== null
                       && Format.expiresSoon(root.entry.expiry) ? Theme.warningText : Theme.textMuted
                text: root.detail
            }

            AppText {
                objectName: "groupError"
                Layout.fillWidth: true
                visible: !root.compact && root.entry !== null && typeof root.entry.lastError === "string"
                style: "small13"
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: Theme.dangerText
                text: root.entry && typeof root.entry.lastError === "string"
                      ? qsTranslate("servers", "Update failed: %1").arg(root.entry.lastError) : ""
            }
        }

        MoreButton {
            objectName: "groupActions_" + root.section
            visible: !root.standalone
            Layout.alignment: Qt.AlignVCenter
            Accessible.description: root.entry ? root.entry.title : ""
            onClicked: root.actionsAsked(root.section)
        }
    }

    AppRow {
        objectName: "countryRow_" + root.section
        Layout.fillWidth: true
        visible: root.accountKey !== null
        activatable: true
        chevron: true
        title: qsTranslate("servers", "Country")
        Accessible.description: root.accountKey ? (root.accountKey.location ?? "") : ""
        trailing: Component {
            RowValue {
                text: root.accountKey ? (root.accountKey.location ?? "") : ""
            }
        }
        leading: Component {
            CountryChip {
                size: 40
                code: root.accountKey ? root.accountKey.countryCode ?? "" : ""
            }
        }
        onClicked: root.locationAsked(root.accountKey, root.section)

        CardSlice {
            z: -1
            anchors.fill: parent
            first: true
            last: false
            indent: 70
        }
    }

    CompactRow {
        objectName: "autoRow_" + root.section
        Layout.fillWidth: true
        visible: root.showAuto && root.compact
        chipText: "A"
        label: qsTranslate("servers", "Auto")
        Accessible.description: root.entry ? root.entry.title : ""
        selected: root.entry !== null && root.entry.selected
        onClicked: root.autoPicked(root.section)

        background: CardSlice {
            first: true
            last: false
            indent: 16

            Rectangle {
                anchors.fill: parent
                anchors.margins: 4
                radius: 14
                color: root.entry !== null && root.entry.selected ? Theme.accentSoft : "transparent"
            }
        }
    }

    AutoRow {
        objectName: "autoRow_" + root.section
        Layout.fillWidth: true
        visible: root.showAuto && !root.compact
        first: root.accountKey === null
        Accessible.description: root.entry ? root.entry.title : ""
        selected: root.entry !== null && root.entry.selected
        onClicked: root.autoPicked(root.section)
    }
}
