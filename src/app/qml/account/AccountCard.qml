pragma ComponentBehavior: Bound
import QtQuick
import Teko

// Placeholder of the Settings account card (narrow shell): the signed-out look only, inert.
AppCard {
    id: root

    objectName: "settingsAccountCard"
    implicitHeight: 76
    accessibleName: qsTranslate("settings", "Sign in")

    Row {
        x: 0
        y: 0
        width: root.width - 2 * root.padding
        spacing: 14

        IconCircle {
            iconName: "person"
            size: 44
            anchors.verticalCenter: parent.verticalCenter
        }

        Column {
            width: parent.width - 44 - parent.spacing
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            AppText {
                width: parent.width
                text: qsTranslate("settings", "Sign in")
                style: "body"
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            AppText {
                width: parent.width
                text: qsTranslate("settings", "Purchased keys will appear here automatically")
                style: "small13"
                color: Theme.textMuted
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }
}
