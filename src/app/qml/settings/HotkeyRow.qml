pragma ComponentBehavior: Bound
import QtQuick
import Teko

// "Hotkey" with its combination. It does nothing when activated: the hotkey is registered for
// the whole desktop. When that registration failed the row says so instead of its usual
// subtitle, so a hotkey that cannot work is never a silent failure.
AppRow {
    id: root

    readonly property bool unavailable: AppRoot.hotkeyUnavailable

    title: qsTranslate("settings", "Hotkey")
    subtitle: root.unavailable ? qsTranslate("settings", "Unavailable in this session")
                               : qsTranslate("settings", "Turn the VPN on or off from any window")
    subtitleColor: root.unavailable ? Theme.warningText : Theme.textMuted
    Accessible.role: Accessible.StaticText
    Accessible.name: root.title + ": Ctrl+Alt+V"
    Accessible.description: root.subtitle
    leading: Component {
        AppIcon {
            name: "terminal"
            size: 22
            color: Theme.textSecondary
        }
    }
    trailing: Component {
        RowValue {
            objectName: "settingsHotkeyValue"
            text: "Ctrl+Alt+V"
            color: root.unavailable ? Theme.textFaint : Theme.textMuted
            font.strikeout: root.unavailable
        }
    }
}
