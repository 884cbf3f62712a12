pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Teko

// A page's title with its trailing controls. With a back label, a back control comes first
// and the title moves to a line of its own below it.
Item {
    id: root

    property string title
    property string backLabel
    default property alias trailing: trailingRow.data

    signal back()

    readonly property bool _hasBack: root.backLabel.length > 0

    // Pops the StackView the page lives in when it can, then tells the owner.
    function goBack() {
        let item = root.parent
        while (item) {
            if (item.depth !== undefined && typeof item.pop === "function") {
                if (item.depth > 1)
                    item.pop()
                break
            }
            item = item.parent
        }
        root.back()
    }

    width: parent ? parent.width : implicitWidth
    implicitWidth: 360
    implicitHeight: (root._hasBack ? 44 + 4 + titleText.implicitHeight : 44) + 20

    AbstractButton {
        id: backControl
        objectName: "backControl"
        visible: root._hasBack
        height: 44
        width: backRow.implicitWidth + 8
        focusPolicy: Qt.StrongFocus
        onClicked: root.goBack()
        Accessible.role: Accessible.Button
        Accessible.name: qsTranslate("theme", "Back")
        Accessible.description: root.backLabel
        Accessible.onPressAction: root.goBack()
        background: null
        contentItem: null
    }

    Row {
        id: backRow
        visible: root._hasBack
        x: 4
        height: 44
        spacing: 2
        opacity: backControl.pressed ? 0.6 : 1
        AppIcon {
            name: "chevronLeft"
            size: 24
            color: Theme.accentText
            anchors.verticalCenter: parent.verticalCenter
        }
        AppText {
            text: root.backLabel
            style: "body"
            font.weight: Font.Medium
            color: Theme.accentText
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    FocusRing {
        target: backControl
        radius: 12
    }

    AppText {
        id: titleText
        x: root._hasBack ? 12 : 4
        y: root._hasBack ? 44 + 4 : (44 - height) / 2
        width: root._hasBack ? root.width - 12 : trailingRow.x - 10 - 4
        text: root.title
        style: "page"
        elide: Text.ElideRight
        maximumLineCount: 1
        Accessible.role: Accessible.Heading
        Accessible.name: root.title
    }

    Row {
        id: trailingRow
        anchors.right: parent.right
        y: (44 - height) / 2
        spacing: 10
    }
}
