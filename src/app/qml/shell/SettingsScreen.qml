// Not bound: its components are instantiated by loaders and navigators, which 6.4 refuses
// for bound components.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Teko

// The Settings page: the account card (narrow shell only), the routing and hotkey rows, the
// language, the version and the logs. Routing and Logs open inside the navigator that holds
// this screen, so on the desktop they stay within the settings page.
TabPage {
    id: root

    // The narrow shell shows the account card at the top; the desktop has a sidebar item.
    property bool accountSection: false

    function open(route: string) {
        const navigator = root.StackView.view as Navigator;
        if (navigator)
            navigator.pushRoute(route);
    }

    objectName: "settingsScreen"

    RoutingChoice {
        id: routing

        appState: AppStateScope.appState
    }

    RoutingModes {
        id: modes
    }

    PageHeader {
        Layout.fillWidth: true
        title: qsTranslate("settings", "Settings")
    }

    AccountCard {
        Layout.fillWidth: true
        Layout.bottomMargin: 24
        visible: root.accountSection
    }

    SectionHeader {
        Layout.fillWidth: true
        text: qsTranslate("settings", "Connection")
    }

    AppList {
        Layout.fillWidth: true
        separatorIndent: 52

        AppRow {
            objectName: "settingsRoutingRow"
            title: qsTranslate("settings", "Routing")
            // Said with the row: the mode its value shows.
            Accessible.description: modes.labels[routing.mode] ?? ""
            chevron: true
            activatable: true
            leading: Component {
                AppIcon {
                    name: "routing"
                    size: 22
                    color: Theme.textSecondary
                }
            }
            trailing: Component {
                RowValue {
                    objectName: "settingsRoutingValue"
                    text: modes.labels[routing.mode]
                }
            }
            onClicked: root.open("/routing")
        }

        HotkeyRow {
            objectName: "settingsHotkeyRow"
        }
    }

    SectionHeader {
        Layout.fillWidth: true
        Layout.topMargin: 24
        text: qsTranslate("settings", "Interface")
    }

    AppList {
        Layout.fillWidth: true
        separatorIndent: 52

        LanguageRow {
            objectName: "settingsLanguageRow"
        }
    }

    SectionHeader {
        Layout.fillWidth: true
        Layout.topMargin: 24
        text: qsTranslate("settings", "Help")
    }

    AppList {
        Layout.fillWidth: true
        separatorIndent: 52

        VersionRow {}

        AppRow {
            objectName: "settingsLogsRow"
            title: qsTranslate("settings", "Logs")
            chevron: true
            activatable: true
            leading: Component {
                AppIcon {
                    name: "terminal"
                    size: 22
                    color: Theme.textSecondary
                }
            }
            onClicked: root.open("/logs")
        }
    }

    ColumnLayout {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 36
        spacing: 8

        FennMark {
            objectName: "settingsBrandMark"
            Layout.alignment: Qt.AlignHCenter
            size: 28
            color: Theme.textMuted
        }

        AppText {
            objectName: "settingsBrandName"
            Layout.alignment: Qt.AlignHCenter
            style: "small13"
            color: Theme.textMuted
            text: "Teko VPN"
        }
    }
}
