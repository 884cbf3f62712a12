pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Teko

// Every shared component on one page, for screenshots in both palettes.
Rectangle {
    id: root

    property bool sheetOpen: false

    width: 960
    height: 1040
    color: Theme.background

    Row {
        x: 24
        y: 24
        spacing: 32

        Column {
            width: 420
            spacing: 14

            PageHeader {
                title: "Routing"
                backLabel: "Settings"
                AppButton { variant: "outline"; iconName: "refresh"; tooltip: "Refresh" }
            }
            Row {
                spacing: 12
                FennMark { size: 24; color: Theme.text; anchors.verticalCenter: parent.verticalCenter }
                AppText { style: "brand"; text: "Teko VPN"; anchors.verticalCenter: parent.verticalCenter }
                FennMark { size: 28; color: Theme.accentText }
                Rectangle {
                    width: 84; height: 84; radius: 42; color: Theme.accent
                    FennMark { anchors.centerIn: parent; size: 76; color: "#FFFFFF" }
                }
            }
            AppText { style: "hero"; text: "Подключение к серверу" }
            AppText { style: "sheet"; text: "Add a server" }
            Row {
                spacing: 16
                AppText { style: "body"; num: true; text: "01:11:08" }
                AppText { style: "body"; text: "01:11:08" }
                AppText { style: "small"; color: Theme.textMuted; text: "Small 14" }
                AppText { style: "tiny"; color: Theme.textMuted; text: "TINY 11" }
            }
            Flow {
                width: parent.width
                spacing: 8
                AppButton { text: "Connect"; iconName: "power"; size: "lg"; glow: true }
                AppButton { text: "Secondary"; variant: "secondary" }
                AppButton { text: "Outline"; variant: "outline"; iconName: "plus" }
                AppButton { text: "Buy a key"; variant: "plain" }
                AppButton { text: "Delete"; variant: "danger"; iconName: "trash" }
                AppButton { text: "Busy"; busy: true }
                AppButton { text: "Disabled"; enabled: false }
                AppButton { objectName: "hoveredButton"; iconName: "copy"; variant: "outline"; tooltip: "Copy link" }
                AppButton { iconName: "search"; variant: "secondary"; tooltip: "Search" }
            }
            AppButton { text: "Add server"; iconName: "plus"; size: "lg"; fullWidth: true }
            Flow {
                width: parent.width
                spacing: 10
                Repeater {
                    model: ["power", "globe", "gear", "routing", "person", "plus", "chevronLeft",
                        "chevronRight", "chevronDown", "arrowDown", "arrowUp", "check", "close",
                        "clock", "bolt", "terminal", "copy", "trash", "refresh", "clipboard",
                        "search", "link", "alert"]
                    delegate: AppIcon {
                        required property string modelData
                        name: modelData
                        size: 24
                        color: Theme.textSecondary
                    }
                }
            }
            Row {
                spacing: 10
                CountryChip { code: "DE" }
                CountryChip { code: "US"; highlighted: true }
                CountryChip { code: "JP" }
                CountryChip { code: "GB" }
                CountryChip { code: "de" }
                CountryChip { code: "XK"; highlighted: true }
                CountryChip { code: "" }
                CountryChip { code: "UA"; size: 30 }
                CountryChip { code: "ZZ"; size: 30 }
            }
            Row {
                spacing: 18
                PingText { latency: 42 }
                PingText { latency: 150 }
                PingText { latency: 512 }
                PingText { latency: -1 }
                PingText { busy: true }
                Spinner { size: 18; color: Theme.accentBright }
                IconCircle { iconName: "bolt"; size: 40 }
                CheckMark {}
            }
            AlertBanner {
                width: parent.width
                message: "Your key expires in 2 days"
                actionLabel: "Renew"
            }
            SnackBar { width: parent.width; text: "Choose a server from the list on the right" }
        }

        Column {
            width: 440
            spacing: 10

            SectionHeader { text: "CONNECTION" }
            AppList {
                width: parent.width
                separatorIndent: 52
                AppRow {
                    title: "Amsterdam 12"
                    subtitle: "VLESS · My subscription"
                    activatable: true
                    chevron: true
                    leading: Component { CountryChip { code: "NL"; size: 28 } }
                    trailing: Component { PingText { latency: 87 } }
                }
                AppRow {
                    objectName: "hoveredRow"
                    title: "Automatic"
                    subtitle: "Fastest of 24 servers"
                    bold: true
                    activatable: true
                    leading: Component { IconCircle { iconName: "bolt"; size: 28 } }
                    trailing: Component { CheckMark {} }
                }
                AppRow {
                    title: "Start with the system"
                    trailing: Component { AppSwitch { checked: true } }
                }
                AppRow {
                    title: "Block ads"
                    trailing: Component { AppSwitch { checked: false } }
                }
                AppRow {
                    title: "Version"
                    trailing: Component { RowValue { text: "1.4.2" } }
                }
            }
            SectionFooter {
                width: parent.width
                text: "Traffic to the addresses in this list bypasses the tunnel. Changes apply on the next connection."
            }
            SectionHeader { text: "Account"; prominent: true }
            AppCard {
                width: parent.width
                activatable: true
                bordered: true
                Row {
                    spacing: 12
                    CountryChip { code: "FI" }
                    Column {
                        AppText { text: "Helsinki 3" }
                        AppText { style: "small13"; color: Theme.textMuted; text: "Trojan · 5 of 50 GB" }
                    }
                }
            }
            Rectangle {
                width: parent.width
                height: sheetColumn.height + 40
                radius: 32
                color: Theme.surface
                Column {
                    id: sheetColumn
                    x: 20
                    y: 20
                    width: parent.width - 40
                    spacing: 4
                    SheetHeader { title: "Helsinki 3"; subtitle: "Trojan · added today, 08:05" }
                    Item { width: 1; height: 8 }
                    SheetAction { iconName: "copy"; text: "Copy link" }
                    SheetAction { iconName: "refresh"; text: "Check latency"; topBorder: true; busy: true }
                    SheetAction { iconName: "trash"; text: "Delete"; danger: true; topBorder: true }
                }
            }
        }
    }

    AppSheet {
        id: sheet
        title: "Add server"
        subtitle: "Paste a link or a subscription address"
        AppButton { text: "Paste from clipboard"; iconName: "clipboard"; fullWidth: true }
    }

    onSheetOpenChanged: if (root.sheetOpen) sheet.open(); else sheet.close()
}
