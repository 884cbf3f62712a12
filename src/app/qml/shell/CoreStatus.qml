pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Teko

// The sidebar's note that the core program is missing. Shown only once the presence check
// has answered "missing"; nothing while it is pending or when the files are there.
Rectangle {
    id: root

    readonly property AppStateView appState: AppStateScope.appState

    objectName: "coreStatus"
    visible: root.appState.coreFiles === "missing"
    implicitHeight: column.implicitHeight + 28
    radius: 16
    color: Theme.surfaceAlt

    // Each time the sidebar is built it asks again.
    Component.onCompleted: root.appState.checkCoreFiles()

    ColumnLayout {
        id: column

        anchors.fill: parent
        anchors.margins: 14
        spacing: 4

        RowLayout {
            spacing: 8

            Rectangle {
                Layout.preferredWidth: 8
                Layout.preferredHeight: 8
                radius: 4
                color: Theme.danger
            }

            AppText {
                objectName: "coreStatusTitle"
                Layout.fillWidth: true
                style: "small13"
                font.weight: Font.DemiBold
                text: qsTranslate("shell", "xray.exe not found")
                elide: Text.ElideRight
            }
        }

        AppText {
            Layout.fillWidth: true
            style: "small13"
            color: Theme.textMuted
            wrapMode: Text.Wrap
            text: qsTranslate("shell", "Reinstall Teko VPN – the core ships with it")
        }
    }
}
