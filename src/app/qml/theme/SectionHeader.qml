pragma ComponentBehavior: Bound
import QtQuick
import Teko

// The caption above a list; `prominent` for a stronger one.
AppText {
    id: root

    property bool prominent: false

    style: root.prominent ? "body15" : "small13"
    font.weight: Font.DemiBold
    color: root.prominent ? Theme.text : Theme.textMuted
    leftPadding: 4
    bottomPadding: 8
    elide: Text.ElideRight
    maximumLineCount: 1
}
