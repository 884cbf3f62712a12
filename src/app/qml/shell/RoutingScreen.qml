pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Teko

// The routing page: page 1 of the desktop shell, or pushed from Settings (then with the way
// back and its own background). Every choice goes to the application state at once, which
// stores it and reloads a running tunnel.
Rectangle {
    id: root

    property bool openedFromSettings: false

    // Pushed into the narrow shell's settings navigator, it leaves the same room at its foot
    // as the Settings screen under it (the floating tab bar).
    readonly property real _bottomSpace: {
        const navigator = root.StackView.view;
        const first = navigator ? navigator.get(0, StackView.DontLoad) : null;
        return first && first.bottomSpace !== undefined ? first.bottomSpace : 0;
    }

    objectName: "routingScreen"
    color: root.openedFromSettings ? Theme.background : "transparent"

    RoutingChoice {
        id: routing

        appState: AppStateScope.appState
    }

    RoutingModes {
        id: modes
    }

    TabPage {
        anchors.fill: parent
        bottomSpace: root._bottomSpace

        PageHeader {
            Layout.fillWidth: true
            title: qsTranslate("settings", "Routing")
            backLabel: root.openedFromSettings ? qsTranslate("settings", "Settings") : ""
        }

        SectionHeader {
            Layout.fillWidth: true
            text: qsTranslate("settings", "What goes through VPN")
        }

        AppList {
            Layout.fillWidth: true
            separatorIndent: 16

            Repeater {
                // Not one of the list's rows: no separator is drawn for it.
                visible: false
                model: 2

                ChoiceRow {
                    id: modeRow

                    required property int index

                    objectName: "routingMode" + modeRow.index
                    title: modes.labels[modeRow.index]
                    subtitle: modes.descriptions[modeRow.index]
                    selected: routing.mode === modeRow.index
                    onActivated: routing.setMode(modeRow.index)
                }
            }
        }

        SectionHeader {
            Layout.fillWidth: true
            Layout.topMargin: 24
            text: qsTranslate("settings", "Advanced")
        }

        AppList {
            Layout.fillWidth: true
            separatorIndent: 16

            SwitchRow {
                objectName: "routingBypassLan"
                title: qsTranslate("settings", "Local network direct")
                subtitle: qsTranslate("settings", "Printer, TV, router bypass VPN")
                checked: routing.bypassLan
                onToggled: value => routing.setBypassLan(value)
            }
            SwitchRow {
                objectName: "routingBlockAds"
                title: qsTranslate("settings", "Block ads")
                subtitle: qsTranslate("settings", "Ad domains won't load")
                checked: routing.blockAds
                onToggled: value => routing.setBlockAds(value)
            }
            SwitchRow {
                objectName: "routingBlockQuic"
                title: qsTranslate("settings", "Block QUIC")
                subtitle: qsTranslate("settings", "Smoother video over VPN")
                checked: routing.blockQuic
                onToggled: value => routing.setBlockQuic(value)
            }
        }

        SectionFooter {
            objectName: "routingFooter"
            Layout.fillWidth: true
            text: qsTranslate("settings", "Changes apply instantly, without dropping the connection. “From subscription” rules are set for the key in your account.")
        }
    }
}
