// Not bound: the list's section headings and the swipe's background are made by the view
// and the swipe, which 6.4 refuses for bound components.
import QtQuick
import QtQuick.Controls
import Teko

// The stored servers grouped by subscription: each group led by its heading (with the
// automatic row for two or more servers), standalone servers last. One list of rows with the
// subscription as its section, not a list of groups: delegates are reused while scrolling,
// so thousands of servers create only the rows on screen, and a refresh or the filter moves
// rows in and out one by one. Subscriptions without servers are listed above the groups.
ListView {
    id: root

    readonly property AppStateView appState: AppStateScope.appState
    // The panel's 52-pixel rows, in place of the page's full rows.
    property bool compact: false
    property alias filterText: shown.filterText
    readonly property int shownCount: shown.count

    // A server or the automatic choice was picked.
    signal picked
    signal actionsAsked(string subscriptionId)
    signal deleteAsked(string profileId, string name)

    // Puts every swiped row back in place (the question before deleting was answered).
    function putBackRows() {
        const rows = root.contentItem.children;
        for (let i = 0; i < rows.length; ++i) {
            if (typeof rows[i].putBack === "function")
                rows[i].putBack();
        }
    }

    // The card above the rows of this group (country or automatic row) is drawn by its heading.
    function headHasRows(section: string): bool {
        if (section === "standalone")
            return false;
        const entry = subscriptions.find(section);
        if (entry !== null && entry.serverCount >= 2)
            return true;
        return false;
    }

    objectName: "serverList"
    clip: true
    reuseItems: true
    boundsBehavior: Flickable.StopAtBounds
    model: ServerFilterModel {
        id: shown

        servers: root.appState.servers
    }

    ScrollBar.vertical: ScrollBar {}

    SubscriptionIndex {
        id: subscriptions

        model: root.appState.subscriptions
    }

    header: Column {
        width: root.width

        Repeater {
            model: root.compact ? null : root.appState.subscriptions

            EmptyGroup {
                width: root.width
                onActionsAsked: subscriptionId => root.actionsAsked(subscriptionId)
            }
        }
    }

    footer: Item {
        width: root.width
        height: hint.visible ? hint.implicitHeight + 8 : 0

        SectionFooter {
            id: hint

            objectName: "swipeHint"
            width: parent.width
            y: 8
            visible: !root.compact && root.appState.standaloneCount > 0
            text: qsTranslate("servers", "Swipe a key left to delete it.")
        }
    }

    section.property: "group"
    section.criteria: ViewSection.FullString
    section.delegate: GroupHeading {
        width: root.width
        index: subscriptions
        compact: root.compact
        onAutoPicked: subscriptionId => {
            root.appState.selectAuto(subscriptionId);
            root.picked();
        }
        onActionsAsked: subscriptionId => root.actionsAsked(subscriptionId)
        onLocationAsked: (key, subscriptionId) => AppRoot.openSheet("location", {
            keyId: key.id,
            subscriptionId: subscriptionId
        })
    }

    delegate: root.compact ? compactRow : fullRow

    Component {
        id: compactRow

        ServerRow {
            id: compact

            width: root.width
            firstInCard: shown.revision >= 0 && shown.groupAt(compact.index - 1) !== compact.group
                         && !root.headHasRows(compact.group)
            lastInCard: shown.revision >= 0 && shown.groupAt(compact.index + 1) !== compact.group
            onPicked: profileId => {
                root.appState.selectServer(profileId);
                root.picked();
            }
        }
    }

    Component {
        id: fullRow

        FullServerRow {
            id: full

            width: root.width
            firstInCard: shown.revision >= 0 && shown.groupAt(full.index - 1) !== full.group
                         && !root.headHasRows(full.group)
            lastInCard: shown.revision >= 0 && shown.groupAt(full.index + 1) !== full.group
            onPicked: profileId => {
                root.appState.selectServer(profileId);
                root.picked();
            }
            onDeleteAsked: (profileId, name) => root.deleteAsked(profileId, name)
        }
    }
}
