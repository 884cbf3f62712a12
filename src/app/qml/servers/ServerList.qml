pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Teko

// The stored servers grouped by subscription, each group led by its heading and, with two
// or more servers, the automatic row. Delegates are reused while scrolling, so a list of
// thousands of servers creates only the rows on screen.
ListView {
    id: root

    readonly property AppStateView appState: AppStateScope.appState

    // A server or the automatic choice was picked.
    signal picked

    objectName: "serverList"
    clip: true
    reuseItems: true
    boundsBehavior: Flickable.StopAtBounds
    model: root.appState.servers

    ScrollBar.vertical: ScrollBar {}

    SubscriptionIndex {
        id: subscriptions

        model: root.appState.subscriptions
    }

    section.property: "subscriptionId"
    section.criteria: ViewSection.FullString
    section.delegate: GroupHeading {
        width: root.width
        index: subscriptions
        onAutoPicked: subscriptionId => {
            root.appState.selectAuto(subscriptionId);
            root.picked();
        }
    }

    delegate: ServerRow {
        width: root.width
        onPicked: profileId => {
            root.appState.selectServer(profileId);
            root.picked();
        }
    }
}
