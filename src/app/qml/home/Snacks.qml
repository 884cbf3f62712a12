pragma ComponentBehavior: Bound
import QtQuick
import Teko

// The connection screen's snack bar: the ticker's queue of messages, and the message of an
// import from the add-server sheet, which the ticker does not queue, for 4 seconds.
SnackBar {
    id: root

    required property string tickerText
    property string importText: ""

    function showImport(message: string) {
        root.importText = message;
        importTimer.restart();
    }

    objectName: "snackBar"
    text: root.tickerText !== "" ? root.tickerText : root.importText

    Timer {
        id: importTimer

        interval: 4000
        onTriggered: root.importText = ""
    }
}
