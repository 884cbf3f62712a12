pragma ComponentBehavior: Bound
import QtQuick
import Teko
import "TextStyles.js" as TextStyles

// Text in one of the type scale's styles. `num` switches to tabular digits, for numbers that
// change in place (times, rates, traffic, latencies, row values).
Text {
    id: root

    // page, hero, heroDesktop, sheet, brand, brandSidebar, body, body15, small, small13, tiny
    property string style: "body"
    property bool num: false

    readonly property var _style: TextStyles.of(root.style)

    color: Theme.text
    font.family: root.num ? Theme.numFont : (root._style.display ? Theme.displayFont : Theme.textFont)
    font.pixelSize: root._style.size
    font.weight: root._style.weight
    font.letterSpacing: root._style.size * root._style.tracking
    lineHeightMode: Text.ProportionalHeight
    lineHeight: root._style.line
    textFormat: Text.PlainText
}
