pragma ComponentBehavior: Bound
import QtQuick
import Teko

// One entry of the logs screen as one selectable line: the time (muted), the level word
// (bold, in the level's colour), then the message, in the monospaced font.
TextEdit {
    id: root

    required property string time
    required property int level
    required property string message
    required property string messageHtml

    // INFO, WARN, ERROR (EventLogModel's Info, Warn, Error); never translated.
    readonly property string levelWord: ["INFO", "WARN", "ERROR"][root.level] ?? "INFO"
    readonly property color levelColor: [Theme.accentText, Theme.warningText, Theme.dangerText][root.level] ?? Theme.accentText

    objectName: "logLine"
    width: ListView.view ? ListView.view.width : implicitWidth
    topPadding: 3
    bottomPadding: 3
    readOnly: true
    selectByMouse: true
    wrapMode: TextEdit.Wrap
    textFormat: TextEdit.RichText
    color: Theme.text
    selectionColor: Theme.accentSoftStrong
    selectedTextColor: Theme.text
    font.family: Theme.monoFont
    font.pixelSize: 12
    text: "<span style=\"color:" + Theme.textMuted + "\">" + root.time + " </span><b style=\"color:"
          + root.levelColor + "\">" + root.levelWord + " </b><span style=\"white-space:pre-wrap\">"
          + root.messageHtml + "</span>"
    Accessible.role: Accessible.StaticText
    Accessible.name: root.time + " " + root.levelWord + " " + root.message
}
