// Not bound: 6.4 refuses to build a bound component in a loader.
import QtQuick
import QtQuick.Layouts
import Teko

// The power button and the texts under it: the state's title and line, and while connected
// the two rate figures and the last minute's throughput.
ColumnLayout {
    id: root

    required property int powerState
    property int elapsed: 0
    property real downloadRate: 0
    property real uploadRate: 0
    property var downloadHistory: []
    property var uploadHistory: []
    // Desktop: the bigger sizes and the server label after the elapsed time.
    property bool desktop: false
    property string serverLabel: ""

    readonly property bool isOn: root.powerState === PowerState.On

    signal activated

    function title(): string {
        switch (root.powerState) {
        case PowerState.Off:
            return qsTranslate("home", "Not connected");
        case PowerState.Connecting:
            return qsTranslate("home", "Connecting…");
        case PowerState.On:
            return qsTranslate("home", "Protected");
        }
        return qsTranslate("home", "Add a server");
    }

    function line(): string {
        switch (root.powerState) {
        case PowerState.Off:
            return qsTranslate("home", "Tap the fenn to connect");
        case PowerState.Connecting:
            return qsTranslate("home", "Establishing a secure connection");
        case PowerState.On:
            return root.serverLabel === "" ? Format.elapsed(root.elapsed)
                                           : Format.elapsed(root.elapsed) + " · " + root.serverLabel;
        }
        return qsTranslate("home", "Scan a QR code or paste a key from your account – then it's one tap.");
    }

    spacing: 0

    PowerButton {
        id: button

        Layout.alignment: Qt.AlignHCenter
        powerState: root.powerState
        size: root.desktop ? 200 : 184
        markSize: root.desktop ? 84 : 76
        onClicked: root.activated()
    }

    RowLayout {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: button.size > 190 ? 44 : 40
        spacing: 10

        Rectangle {
            Layout.alignment: Qt.AlignVCenter
            visible: root.isOn
            width: 10
            height: 10
            radius: 5
            color: Theme.success
        }

        AppText {
            objectName: "heroTitle"
            style: root.desktop ? "heroDesktop" : "hero"
            text: root.title()
        }
    }

    AppText {
        objectName: "heroLine"
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 6
        Layout.preferredWidth: root.isOn ? implicitWidth : Math.min(implicitWidth, 300)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: root.isOn ? Text.NoWrap : Text.Wrap
        style: "body15"
        color: Theme.textMuted
        num: root.isOn
        text: root.line()
    }

    // Made when first connected, then kept.
    KeptLoader {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 22
        wanted: root.isOn
        sourceComponent: RowLayout {
            spacing: 28

            RateFigure {
                objectName: "downloadRate"
                iconName: "arrowDown"
                label: qsTranslate("home", "Download")
                rate: root.downloadRate
            }

            RateFigure {
                objectName: "uploadRate"
                iconName: "arrowUp"
                label: qsTranslate("home", "Upload")
                rate: root.uploadRate
            }
        }
    }

    // Read by file name when first connected (it is drawn with the shapes module).
    KeptLoader {
        id: graph

        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 20
        Layout.preferredWidth: 280
        Layout.preferredHeight: 56
        wanted: root.isOn
        source: "ThroughputGraph.qml"
        onLoaded: {
            graph.item.objectName = "throughputGraph";
            graph.item.downloadHistory = Qt.binding(() => root.downloadHistory);
            graph.item.uploadHistory = Qt.binding(() => root.uploadHistory);
        }
    }
}
