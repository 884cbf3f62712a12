// Not bound: the list's section headings and the swipe's background are made by the view
// and the swipe, which 6.4 refuses for bound components.
import QtQuick
import QtQuick.Controls
import Teko

// The stored servers grouped by subscription: each group led by its heading (with the
// automatic row for two or more servers), standalone servers last. One list of rows with the
// subscription as its section, not a list of groups: delegates are reused while scrolling,
// so thousands of servers create only the rows on screen, and a refresh or the filter moves
// rows in and out one by one. A subscription without servers has one placeholder row, so
// that its group stands in its place like the others.
ListView {
    id: root

    readonly property AppStateView appState: AppStateScope.appState
    // The panel's 52-pixel rows, in place of the page's full rows.
    property bool compact: false
    property alias filterText: shown.filterText
    // What a new filter shows is read from its top.
    onFilterTextChanged: {
        root.keepsTop = true;
        Qt.callLater(root.backToTop);
    }
    readonly property int shownCount: shown.count

    // A server or the automatic choice was picked.
    signal picked
    signal actionsAsked(string subscriptionId)
    signal deleteAsked(string profileId, string name)

    // The user has not moved the list away from its top: rows that arrive above the first
    // one (a subscription just added is stored first) are brought into view instead of
    // opening above the visible top.
    property bool keepsTop: true

    // Puts every swiped row back in place (the question before deleting was answered).
    function putBackRows() {
        const rows = root.contentItem.children;
        for (let i = 0; i < rows.length; ++i) {
            if (typeof rows[i].putBack === "function")
                rows[i].putBack();
        }
    }

    // The row being pressed or swiped, or null: moving the rows now would pull it from under
    // the finger.
    function rowInHand(): Item {
        const rows = root.contentItem.children;
        for (let i = 0; i < rows.length; ++i) {
            const row = rows[i];
            if (row.pressed === true || (row.swipe !== undefined && row.swipe.position !== 0))
                return row;
        }
        return null;
    }

    function backToTop() {
        if (!root.keepsTop)
            return;
        // At the top with the first row there, or nothing laid out yet: nothing to do (laying
        // the rows out again would take the one under the finger away). The top alone is not
        // enough: rows put in above the first one laid out are not counted in the list's
        // origin until they are laid out, so the view can stand at its "beginning" with rows
        // above it.
        const first = root.itemAtIndex(0);
        if (root.atYBeginning && (first === null ? root.itemAtIndex(root.count - 1) === null
                                                 : first.y >= root.contentY))
            return;
        if (root.moving || root.dragging || root.rowInHand() !== null) {
            // Once the hand is off the list.
            topAgain.restart();
            return;
        }
        root.positionViewAtBeginning();
    }

    // The card above the rows of this group (country or automatic row) is drawn by its heading.
    function headHasRows(section: string): bool {
        if (section === "standalone")
            return false;
        const entry = subscriptions.find(section);
        if (entry !== null && entry.serverCount >= 2)
            return true;
        const account = AccountScope.account;
        // keyList is read so that a binding calling this follows the account's changes.
        if (root.compact || !account || typeof account.keyForSubscription !== "function"
                || typeof account.isFromAccount !== "function" || !account.keyList
                || !account.isFromAccount(section))
            return false;
        const key = account.keyForSubscription(section);
        return !!key && !!key.canChangeLocation;
    }

    objectName: "serverList"
    // No current row: the view would follow it as rows arrive above it and open wherever it
    // went (rows are reached with Tab, each a button of its own).
    currentIndex: -1
    clip: true
    reuseItems: true
    boundsBehavior: Flickable.StopAtBounds
    model: ServerFilterModel {
        id: shown

        servers: root.appState.servers
    }

    // Only the user's own scrolling (drag, flick, wheel, scroll bar) decides whether the list
    // stays at its top.
    onMovementEnded: root.keepsTop = root.atYBeginning
    ScrollBar.vertical: ScrollBar {
        onPressedChanged: if (!pressed) root.keepsTop = root.atYBeginning
    }

    Connections {
        target: shown

        function onRowsInserted() {
            // Rows put in above the row in hand would push it down (the view keeps its top
            // row in place, not the others): it stays where the finger holds it.
            const held = root.rowInHand();
            if (held !== null) {
                const offset = held.y - root.contentY;
                Qt.callLater(() => {
                    root.forceLayout();
                    root.contentY = held.y - offset;
                });
            }
            if (root.keepsTop)
                Qt.callLater(root.backToTop);
        }
    }

    Timer {
        id: topAgain

        interval: 250
        onTriggered: root.backToTop()
    }

    SubscriptionIndex {
        id: subscriptions

        model: root.appState.subscriptions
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
    // A heading is a wrapper without required properties: the view hands a heading it
    // reuses for another group only its context property `section`, and a required one
    // would keep the old group (its title over another group's rows).
    section.delegate: Item {
        id: head

        readonly property string group: section

        width: root.width
        implicitHeight: heading.implicitHeight
        height: heading.implicitHeight

        GroupHeading {
            id: heading

            width: head.width
            section: head.group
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
    }

    // A subscription without servers has a placeholder row, drawn by the same delegates.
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
