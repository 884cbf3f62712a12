pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Teko

// The route "/logs", opened from Settings inside its navigator. Only the frame and the way
// back are here; the event log's list and its actions arrive with the logs screen itself.
TabPage {
    id: root

    objectName: "logsScreen"

    PageHeader {
        Layout.fillWidth: true
        title: qsTranslate("shell", "Logs")
        backLabel: qsTranslate("shell", "Settings")
    }
}
