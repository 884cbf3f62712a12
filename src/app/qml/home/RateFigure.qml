pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Teko

// One transfer rate under the hero: its arrow and label over the figure in Mbps.
ColumnLayout {
    id: root

    required property string iconName
    required property string label
    property real rate: 0

    spacing: 2

    Accessible.role: Accessible.StaticText
    Accessible.name: root.label + " " + value.text + " " + unit.text

    RowLayout {
        Layout.alignment: Qt.AlignHCenter
        spacing: 4

        AppIcon {
            name: root.iconName
            size: 16
            color: Theme.textMuted
        }

        AppText {
            style: "small13"
            color: Theme.textMuted
            text: root.label
        }
    }

    RowLayout {
        Layout.alignment: Qt.AlignHCenter
        spacing: 4

        AppText {
            id: value

            objectName: root.objectName + "Value"
            style: "body"
            num: true
            font.pixelSize: 17
            font.weight: Font.DemiBold
            text: Format.speed(root.rate, UiLanguage.locale)
        }

        AppText {
            id: unit

            style: "small13"
            color: Theme.textMuted
            text: qsTranslate("home", "Mbps")
        }
    }
}
