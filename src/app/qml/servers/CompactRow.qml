pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Teko

// A 52-pixel row of the server list: chip, label (accent while selected) with an optional
// detail, then the latency, or "selected" while selected. An inactive row is its label only,
// muted.
AbstractButton {
    id: root

    property string chipCode: ""
    // A letter in place of the country (the automatic row's "A").
    property string chipText: ""
    property string label: ""
    property string detail: ""
    property var latencyMs: undefined
    property bool measuring: false
    property bool selected: false
    property bool inactive: false

    implicitHeight: 52
    enabled: !root.inactive
    focusPolicy: Qt.StrongFocus
    leftPadding: 12
    rightPadding: 12

    Accessible.role: root.inactive ? Accessible.StaticText : Accessible.Button
    Accessible.name: root.detail === "" ? root.label : root.label + ", " + root.detail
    Accessible.selectable: true
    Accessible.selected: root.selected
    Accessible.onPressAction: root.clicked()

    background: Rectangle {
        radius: 14
        color: root.selected ? Theme.accentSoft : (root.hovered ? Theme.surfaceAlt : "transparent")
    }

    FocusRing {
        target: root
        radius: 14
    }

    contentItem: RowLayout {
        spacing: 12

        CountryChip {
            visible: root.chipText === "" && !root.inactive
            code: root.chipCode
            size: 30
            highlighted: root.selected
        }

        Rectangle {
            visible: root.chipText !== ""
            Layout.preferredWidth: 30
            Layout.preferredHeight: 30
            radius: 15
            color: root.selected ? Theme.accentSoft : Theme.surfaceAlt

            AppText {
                anchors.centerIn: parent
                style: "small13"
                font.weight: Font.Bold
                color: root.selected ? Theme.accentText : Theme.textSecondary
                text: root.chipText
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0

            AppText {
                Layout.fillWidth: true
                style: root.inactive ? "small13" : "body15"
                elide: Text.ElideRight
                maximumLineCount: 1
                color: root.inactive ? Theme.textMuted
                                     : (root.selected ? Theme.accentText : Theme.text)
                text: root.label
            }

            AppText {
                Layout.fillWidth: true
                visible: root.detail !== ""
                style: "tiny"
                elide: Text.ElideRight
                color: Theme.textMuted
                text: root.detail
            }
        }

        PingText {
            visible: !root.selected && !root.inactive
            latency: root.latencyMs
            busy: root.measuring
        }

        AppText {
            objectName: "selectedMark"
            visible: root.selected
            style: "small13"
            font.weight: Font.DemiBold
            color: Theme.accentText
            text: qsTranslate("servers", "selected")
        }
    }
}
