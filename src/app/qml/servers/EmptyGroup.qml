pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Teko

// A stored subscription that has no server the program can use: its heading (title, last
// error, actions button) and one inactive row saying so. Hidden for the others.
ColumnLayout {
    id: root

    required property string subscriptionId
    required property string title
    required property int serverCount
    required property var lastError

    signal actionsAsked(string subscriptionId)

    visible: root.serverCount === 0
    height: visible ? implicitHeight : 0
    spacing: 0

    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 24
        Layout.bottomMargin: 10
        Layout.leftMargin: 4
        spacing: 8

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3

            AppText {
                Layout.fillWidth: true
                style: "body"
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
                text: root.title
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            AppText {
                objectName: "groupError"
                Layout.fillWidth: true
                visible: typeof root.lastError === "string"
                style: "small13"
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: Theme.dangerText
                text: typeof root.lastError === "string"
                      ? qsTranslate("servers", "Update failed: %1").arg(root.lastError) : ""
            }
        }

        MoreButton {
            objectName: "groupActions_" + root.subscriptionId
            onClicked: root.actionsAsked(root.subscriptionId)
        }
    }

    AppList {
        Layout.fillWidth: true

        AppRow {
            objectName: "noServersRow"
            title: qsTranslate("servers", "No supported servers in this subscription")
            titleColor: Theme.textMuted
        }
    }
}
