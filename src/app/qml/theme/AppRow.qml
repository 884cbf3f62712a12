pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Teko

// A list row: optional leading visual, title and subtitle (one line each unless the subtitle
// may wrap), trailing control, and a chevron when the row is activatable and asks for one.
Item {
    id: root

    property string title
    property string subtitle
    property color subtitleColor: Theme.textMuted
    // Lines the subtitle may wrap onto before it is elided.
    property int subtitleLines: 1
    property color titleColor: Theme.text
    property bool chevron: false
    property bool bold: false
    property bool activatable: false
    property Component leading
    property Component trailing

    signal clicked()

    width: parent ? parent.width : implicitWidth
    implicitWidth: 320
    implicitHeight: Math.max(root.subtitle.length > 0 ? 64 : 56, line.implicitHeight + 16)
    // The press area is what assistive technology sees: a name or description set on the row
    // is passed on to it. A row that does nothing is not seen, unless it asks for it with
    // Accessible.role: Accessible.StaticText (its title and subtitle are then read as a text).
    Accessible.ignored: true

    AbstractButton {
        id: press
        objectName: "rowControl"
        anchors.fill: parent
        visible: root.activatable
        enabled: root.activatable
        focusPolicy: Qt.StrongFocus
        hoverEnabled: true
        onClicked: root.clicked()
        Accessible.role: Accessible.Button
        Accessible.name: root.Accessible.name.length > 0 ? root.Accessible.name : root.title
        Accessible.description: root.Accessible.description.length > 0 ? root.Accessible.description
                                                                       : root.subtitle
        Accessible.selectable: root.Accessible.selectable
        Accessible.selected: root.Accessible.selected
        Accessible.onPressAction: root.clicked()
        // Inset and rounded, so that the tint stays inside a list's rounded corners.
        background: Item {
            Rectangle {
                anchors.fill: parent
                anchors.margins: 4
                radius: 18
                color: Theme.text
                opacity: press.pressed ? 0.06 : (press.hovered ? 0.03 : 0)
            }
        }
    }

    Row {
        id: line
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        ComponentSlot {
            id: leadingLoader
            visible: root.leading !== null
            component: root.leading
            anchors.verticalCenter: parent.verticalCenter
        }

        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: line.width - (leadingLoader.visible ? leadingLoader.width + line.spacing : 0)
                   - (trailingLoader.visible ? trailingLoader.width + line.spacing : 0)
                   - (chevronIcon.visible ? chevronIcon.width + line.spacing : 0)
            spacing: 2
            Accessible.role: Accessible.StaticText
            Accessible.name: root.Accessible.name.length > 0 ? root.Accessible.name : root.title
            Accessible.description: root.Accessible.description.length > 0 ? root.Accessible.description
                                                                           : root.subtitle
            Accessible.ignored: root.activatable || root.Accessible.role !== Accessible.StaticText

            AppText {
                width: parent.width
                text: root.title
                style: "body"
                font.weight: root.bold ? Font.DemiBold : Font.Normal
                color: root.titleColor
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            AppText {
                width: parent.width
                visible: root.subtitle.length > 0
                text: root.subtitle
                style: "small13"
                color: root.subtitleColor
                wrapMode: root.subtitleLines > 1 ? Text.Wrap : Text.NoWrap
                elide: Text.ElideRight
                maximumLineCount: root.subtitleLines
            }
        }

        ComponentSlot {
            id: trailingLoader
            visible: root.trailing !== null
            component: root.trailing
            anchors.verticalCenter: parent.verticalCenter
        }

        AppIcon {
            id: chevronIcon
            objectName: "rowChevron"
            visible: root.chevron && root.activatable
            name: "chevronRight"
            size: 18
            color: Theme.textFaint
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    // Inside the row (lists clip nothing and rows touch), around the tint.
    FocusRing {
        target: press
        gap: -4
        ringWidth: 2
        radius: 22
    }
}
