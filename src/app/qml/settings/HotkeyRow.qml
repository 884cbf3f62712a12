pragma ComponentBehavior: Bound
import QtQuick
import Teko

// "Hotkey" with its combination. It does nothing when activated: the hotkey is registered for
// the whole desktop. When that registration failed the row says so instead of its usual
// subtitle, so a hotkey that cannot work is never a silent failure. Laid out like a list row,
// except that the subtitle wraps (it is long in Russian).
Item {
    id: root

    readonly property bool unavailable: AppRoot.hotkeyUnavailable
    readonly property string title: qsTranslate("settings", "Hotkey")
    readonly property string subtitle: root.unavailable
        ? qsTranslate("settings", "Unavailable in this session")
        : qsTranslate("settings", "Turn the VPN on or off from any window")

    width: parent ? parent.width : implicitWidth
    implicitWidth: 320
    implicitHeight: Math.max(64, texts.implicitHeight + 24)

    Accessible.role: Accessible.StaticText
    Accessible.name: root.title + ": Ctrl+Alt+V"
    Accessible.description: root.subtitle

    AppIcon {
        id: icon

        x: 16
        anchors.verticalCenter: parent.verticalCenter
        name: "terminal"
        size: 22
        color: Theme.textSecondary
    }

    Column {
        id: texts

        anchors.left: icon.right
        anchors.leftMargin: 12
        anchors.right: value.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

        AppText {
            width: parent.width
            text: root.title
            style: "body"
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        AppText {
            objectName: "settingsHotkeySubtitle"
            width: parent.width
            text: root.subtitle
            style: "small13"
            lineHeight: 1.3
            color: root.unavailable ? Theme.warningText : Theme.textMuted
            wrapMode: Text.Wrap
        }
    }

    RowValue {
        id: value

        objectName: "settingsHotkeyValue"
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        text: "Ctrl+Alt+V"
        color: root.unavailable ? Theme.textFaint : Theme.textMuted
        font.strikeout: root.unavailable
    }
}
