pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Teko

// The card under the narrow hero: the selected server (or automatic choice) with its
// latency; activating it opens the server list.
AppCard {
    id: root

    readonly property AppStateView appState: AppStateScope.appState
    readonly property string kind: root.appState.summaryKind

    objectName: "serverSummary"
    activatable: true
    padding: 14
    accessibleName: title.text + ", " + subtitle.text

    RowLayout {
        width: parent.width
        spacing: 12

        Item {
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40

            CountryChip {
                visible: root.kind === "server"
                code: root.kind === "server" ? root.appState.summaryCountry : ""
                size: 40
            }

            IconCircle {
                visible: root.kind !== "server"
                iconName: root.kind === "auto" ? "bolt" : "globe"
                size: 40
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            AppText {
                id: title

                objectName: "summaryTitle"
                Layout.fillWidth: true
                style: "body"
                elide: Text.ElideRight
                maximumLineCount: 1
                text: root.kind === "none" ? qsTranslate("home", "Choose a server")
                    : root.kind === "auto" ? qsTranslate("home", "Auto")
                    : root.appState.summaryName
            }

            AppText {
                id: subtitle

                Layout.fillWidth: true
                style: "small13"
                color: Theme.textMuted
                elide: Text.ElideRight
                maximumLineCount: 1
                text: root.subtitleText()
            }
        }

        PingText {
            latency: root.kind === "none" ? undefined : root.appState.summaryLatency
        }

        AppIcon {
            name: "chevronRight"
            size: 20
            color: Theme.textFaint
        }
    }

    function subtitleText(): string {
        const state = root.appState;
        if (root.kind === "none")
            return qsTranslate("home", "Tap to open the list");
        if (root.kind === "auto")
            return qsTranslate("home", "Best of %1 · %2").arg(state.summaryServerCount).arg(state.summarySubscriptionTitle);
        if (state.summarySubscriptionTitle === "")
            return state.summaryProtocol;
        return state.summaryProtocol + " · " + state.summarySubscriptionTitle;
    }
}
