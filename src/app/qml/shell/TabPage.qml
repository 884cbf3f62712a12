pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The frame of the servers, settings, routing and account pages: a vertically scrolling
// column, the page header first, padded 20 at the sides, 16 at the top and 24 at the foot.
Flickable {
    id: root

    // Extra room at the foot (the narrow shell's floating tab bar lies over it).
    property real bottomSpace: 0
    default property alias content: column.data

    contentWidth: width
    contentHeight: column.implicitHeight + 16 + 24 + root.bottomSpace
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    ScrollBar.vertical: ScrollBar {}

    ColumnLayout {
        id: column

        x: 20
        y: 16
        width: root.width - 40
        spacing: 0
    }
}
