// Not bound: its components are instantiated by loaders and navigators, which 6.4 refuses
// for bound components.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Teko

// The Settings page as far as the shell needs it: the rows that open screens inside the
// settings navigator (Routing, Logs) and the language choice. The account card, the
// version row and the full routing labels arrive with their own screens.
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

    PageHeader {
        Layout.fillWidth: true
        title: qsTranslate("shell", "Settings")
    }

    SectionHeader {
        Layout.fillWidth: true
        text: qsTranslate("shell", "Connection")
    }

    AppList {
        Layout.fillWidth: true
        separatorIndent: 52

        AppRow {
            objectName: "settingsRoutingRow"
            title: qsTranslate("shell", "Routing")
            chevron: true
            activatable: true
            leading: Component {
                AppIcon {
                    name: "routing"
                    size: 22
                    color: Theme.textSecondary
                }
            }
            onClicked: root.open("/routing")
        }

        AppRow {
            title: qsTranslate("shell", "Hotkey")
            subtitle: qsTranslate("shell", "Turn the VPN on or off from any window")
            leading: Component {
                AppIcon {
                    name: "terminal"
                    size: 22
                    color: Theme.textSecondary
                }
            }
            trailing: Component {
                RowValue {
                    text: "Ctrl+Alt+V"
                }
            }
        }
    }

    SectionHeader {
        Layout.fillWidth: true
        Layout.topMargin: 24
        text: qsTranslate("shell", "Interface")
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
        text: qsTranslate("shell", "Help")
    }

    AppList {
        Layout.fillWidth: true
        separatorIndent: 52

        AppRow {
            objectName: "settingsLogsRow"
            title: qsTranslate("shell", "Logs")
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
            Layout.alignment: Qt.AlignHCenter
            size: 28
            color: Theme.textMuted
        }

        AppText {
            Layout.alignment: Qt.AlignHCenter
            style: "small13"
            color: Theme.textMuted
            text: "Teko VPN"
        }
    }
}
