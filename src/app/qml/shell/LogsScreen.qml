pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Teko

// The route "/logs", opened from Settings: the event log followed by the last lines of the
// core's error log, with Refresh, Copy all and Clear, and the core's log file opened in the
// system's viewer. The list shows what was read when it was opened or refreshed.
Rectangle {
    id: root

    // Below this width the page's actions show as icons, so the back link keeps its room.
    readonly property bool _compact: root.width < 560
    readonly property real _bottomSpace: {
        const navigator = root.StackView.view;
        const first = navigator ? navigator.get(0, StackView.DontLoad) : null;
        return first && first.bottomSpace !== undefined ? first.bottomSpace : 0;
    }

    function notify(text: string) {
        AppRoot.snack(text, 4000);
    }

    function openCoreLog() {
        switch (logs.openCoreLog()) {
        case EventLogModel.NotFound:
            root.notify(qsTranslate("settings", "File %1 not found").arg("xray-error.log"));
            break;
        case EventLogModel.NotOpened:
            root.notify(qsTranslate("settings", "Path: %1").arg(logs.coreLogPath));
            break;
        }
    }

    objectName: "logsScreen"
    color: Theme.background

    EventLogModel {
        id: logs

        appState: AppStateScope.appState
        Component.onCompleted: logs.refresh()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.topMargin: 16
        anchors.bottomMargin: 24 + root._bottomSpace
        spacing: 0

        PageHeader {
            Layout.fillWidth: true
            title: qsTranslate("settings", "Logs")
            backLabel: qsTranslate("settings", "Settings")

            AppButton {
                objectName: "logsRefresh"
                variant: "plain"
                iconName: "refresh"
                text: root._compact ? "" : qsTranslate("settings", "Refresh")
                tooltip: qsTranslate("settings", "Refresh")
                onClicked: logs.refresh()
            }
            AppButton {
                objectName: "logsCopyAll"
                variant: "plain"
                iconName: "copy"
                enabled: logs.count > 0
                text: root._compact ? "" : qsTranslate("settings", "Copy all")
                tooltip: qsTranslate("settings", "Copy all")
                onClicked: {
                    logs.copyAll();
                    root.notify(qsTranslate("settings", "Logs copied to clipboard"));
                }
            }
            AppButton {
                objectName: "logsClear"
                variant: "plain"
                iconName: "trash"
                enabled: logs.count > 0
                text: root._compact ? "" : qsTranslate("settings", "Clear")
                tooltip: qsTranslate("settings", "Clear")
                onClicked: logs.clear()
            }
        }

        AppCard {
            Layout.fillWidth: true
            Layout.preferredHeight: 64
            // Sized by the layout: its content follows the card, not the other way round.
            implicitWidth: 0
            implicitHeight: 64
            padding: 0

            AppText {
                x: 16
                y: (64 - height) / 2
                width: parent.width - openButton.width - 40
                text: qsTranslate("settings", "Xray log – separate file")
                style: "small"
                lineHeight: 1
                color: Theme.textSecondary
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            AppButton {
                id: openButton

                objectName: "logsOpenCoreLog"
                x: parent.width - width - 10
                y: (64 - height) / 2
                variant: "secondary"
                text: qsTranslate("settings", "Open")
                Accessible.description: qsTranslate("settings", "Xray log – separate file")
                onClicked: root.openCoreLog()
            }
        }

        AppCard {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 12
            implicitWidth: 0
            implicitHeight: 0
            padding: 0
            clip: true

            AppText {
                objectName: "logsEmpty"
                anchors.centerIn: parent
                visible: logs.count === 0
                text: qsTranslate("settings", "No logs")
                style: "small"
                color: Theme.textMuted
            }

            ListView {
                id: list

                objectName: "logsList"
                anchors.fill: parent
                anchors.margins: 14
                visible: logs.count > 0
                model: logs
                reuseItems: true
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                ScrollBar.vertical: ScrollBar {}
                delegate: LogLine {}
            }
        }
    }
}
