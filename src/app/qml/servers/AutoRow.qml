pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Teko

// The automatic choice of a subscription on the servers page: the core picks the fastest
// server and switches by itself. Accent-coloured with a check mark while it is on.
AbstractButton {
    id: root

    property bool selected: false
    property bool first: true

    implicitHeight: 68
    leftPadding: 16
    rightPadding: 16
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true

    Accessible.role: Accessible.Button
    Accessible.name: qsTranslate("servers", "Auto") + ", " + qsTranslate("servers", "Fastest, switches automatically")
    Accessible.selectable: true
    Accessible.selected: root.selected
    Accessible.onPressAction: root.clicked()

    background: CardSlice {
        first: root.first
        last: false
        indent: 70

        Rectangle {
            anchors.fill: parent
            anchors.margins: 4
            radius: 18
            color: Theme.text
            opacity: root.pressed ? 0.06 : (root.hovered ? 0.03 : 0)
        }
    }

    contentItem: RowLayout {
        spacing: 14

        IconCircle {
            iconName: "bolt"
            size: 40
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3

            AppText {
                Layout.fillWidth: true
                style: "body"
                elide: Text.ElideRight
                color: root.selected ? Theme.accentText : Theme.text
                text: qsTranslate("servers", "Auto")
            }

            AppText {
                Layout.fillWidth: true
                style: "small13"
                elide: Text.ElideRight
                color: Theme.textMuted
                text: qsTranslate("servers", "Fastest, switches automatically")
            }
        }

        CheckMark {
            visible: root.selected
        }
    }

    FocusRing {
        target: root
        radius: 18
    }
}
