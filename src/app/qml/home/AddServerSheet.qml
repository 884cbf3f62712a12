pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Teko

// Adding a server by its key or a subscription link. The method tiles, the account and
// buying buttons come with the full sheet; this holds the key field and the import.
AppSheet {
    id: root

    // The import succeeded; `message` is its result for the snack bar.
    signal imported(string message)

    objectName: "addServerSheet"
    title: qsTranslate("home", "Add server")

    onOpened: field.error = ""

    ColumnLayout {
        width: parent.width
        spacing: 0

        KeyField {
            id: field

            objectName: "sheetKey"
            Layout.fillWidth: true
            onImported: message => {
                root.close();
                root.imported(message);
            }
        }

        AppText {
            objectName: field.error !== "" ? "sheetKeyError" : "sheetKeyHint"
            Layout.fillWidth: true
            Layout.topMargin: 10
            style: "small13"
            wrapMode: Text.Wrap
            color: field.error !== "" ? Theme.dangerText : Theme.textMuted
            visible: !field.busy
            text: field.error !== "" ? field.error
                : qsTranslate("home", "vless://, hysteria2://, trojan:// keys and subscription links are supported")
        }
    }
}
