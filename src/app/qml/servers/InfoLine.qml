pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Teko

// One line of an information card: a label on the left, its value on the right, and
// optionally something below both (a progress bar).
Item {
    id: root

    property string label
    property string value
    property color valueColor: Theme.textSecondary
    default property alias below: belowHolder.data

    width: parent ? parent.width : implicitWidth
    implicitWidth: 320
    implicitHeight: column.implicitHeight + 28

    ColumnLayout {
        id: column

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            AppText {
                style: "body15"
                text: root.label
            }

            AppText {
                objectName: root.objectName + "Value"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignRight
                style: "body15"
                num: true
                elide: Text.ElideRight
                color: root.valueColor
                text: root.value
            }
        }

        Item {
            id: belowHolder

            Layout.fillWidth: true
            visible: belowHolder.children.length > 0 && belowHolder.childrenRect.height > 0
            implicitHeight: belowHolder.childrenRect.height
        }
    }
}
