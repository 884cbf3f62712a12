pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Teko

// The server list beside the desktop hero: the title with the subscription's summary and
// the latency check, the key field, and the stored servers in compact rows, with the filter
// field once the list is long.
ColumnLayout {
    id: root

    readonly property AppStateView appState: AppStateScope.appState
    // The subscription the summary speaks of: the selected server's, else the first stored.
    readonly property SubscriptionEntry summaryEntry: {
        const own = subscriptions.find(root.appState.lineSubscriptionId);
        if (own !== null || root.appState.lineSubscriptionId !== "")
            return own;
        return subscriptions.count > 0 ? subscriptions.objectAt(0) as SubscriptionEntry : null;
    }
    readonly property string summary: {
        const entry = root.summaryEntry;
        if (!entry)
            return "";
        const parts = [entry.title];
        if (entry.expiry !== undefined && entry.expiry !== null)
            parts.push(Format.until(entry.expiry, UiLanguage.locale).toLocaleLowerCase(UiLanguage.locale));
        return parts.join(" · ");
    }

    // An import from the key field finished; its message is for the page's snack bar.
    signal imported(string message)

    objectName: "serversPanel"
    spacing: 14

    SubscriptionIndex {
        id: subscriptions

        model: root.appState.subscriptions
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        AppText {
            style: "sheet"
            text: qsTranslate("servers", "Servers")
        }

        AppText {
            objectName: "panelSummary"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignRight
            style: "small13"
            color: Theme.textMuted
            elide: Text.ElideRight
            maximumLineCount: 1
            text: root.summary
        }

        AppButton {
            objectName: "panelCheckPing"
            variant: "plain"
            iconName: "refresh"
            busy: root.appState.probing
            tooltip: qsTranslate("servers", "Check ping")
            onClicked: root.appState.probeAll()
        }
    }

    KeyField {
        objectName: "panelKey"
        Layout.fillWidth: true
        onImported: message => root.imported(message)
        onFailed: message => root.imported(message)
    }

    AppCard {
        Layout.fillWidth: true
        visible: root.appState.serverCount === 0
        padding: 20

        AppText {
            width: parent.width
            style: "small"
            color: Theme.textMuted
            wrapMode: Text.Wrap
            text: qsTranslate("servers", "Paste a key or subscription link from your account.")
        }
    }

    FilterField {
        id: filter

        objectName: "panelFilter"
        Layout.fillWidth: true
        visible: root.appState.serverCount >= 21
        onVisibleChanged: if (!visible) filter.clear()
    }

    ServerList {
        Layout.fillWidth: true
        Layout.fillHeight: true
        visible: root.appState.serverCount > 0
        compact: true
        filterText: filter.text
        onActionsAsked: subscriptionId => AppRoot.openSheet("subscription", { subscriptionId: subscriptionId })
    }
}
