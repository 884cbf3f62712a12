pragma ComponentBehavior: Bound
import QtQuick
import Teko

// Text in one of the type scale's styles. `num` switches to tabular digits, for numbers that
// change in place (times, rates, traffic, latencies, row values).
Text {
    id: root

    // page, hero, heroDesktop, sheet, brand, brandSidebar, body, body15, small, small13, tiny
    property string style: "body"
    property bool num: false

    readonly property var _styles: ({
        page: { display: true, size: 30, weight: Font.Bold, tracking: -0.01, line: 1.2 },
        hero: { display: true, size: 24, weight: Font.DemiBold, tracking: -0.01, line: 1.25 },
        heroDesktop: { display: true, size: 28, weight: Font.DemiBold, tracking: -0.01, line: 1.25 },
        sheet: { display: true, size: 22, weight: Font.DemiBold, tracking: 0, line: 1 },
        brand: { display: true, size: 19, weight: Font.DemiBold, tracking: 0, line: 1 },
        brandSidebar: { display: true, size: 18, weight: Font.DemiBold, tracking: 0, line: 1 },
        body: { display: false, size: 16, weight: Font.Normal, tracking: 0, line: 1 },
        body15: { display: false, size: 15, weight: Font.Normal, tracking: 0, line: 1 },
        small: { display: false, size: 14, weight: Font.Normal, tracking: 0, line: 1.4 },
        small13: { display: false, size: 13, weight: Font.Normal, tracking: 0, line: 1 },
        tiny: { display: false, size: 11, weight: Font.DemiBold, tracking: 0.01, line: 1 }
    })
    readonly property var _style: root._styles[root.style] ?? root._styles.body

    color: Theme.text
    font.family: root.num ? Theme.numFont : (root._style.display ? Theme.displayFont : Theme.textFont)
    font.pixelSize: root._style.size
    font.weight: root._style.weight
    font.letterSpacing: root._style.size * root._style.tracking
    lineHeightMode: Text.ProportionalHeight
    lineHeight: root._style.line
    textFormat: Text.PlainText
}
