// Not bound: its components are instantiated by loaders and navigators, which 6.4 refuses
// for bound components.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Teko

// The prompt for a new version: what it is, its release notes, the download's progress and
// the last run's failure. "Update" downloads, verifies and starts the installer; "Later"
// postpones this version. A mandatory update has no "Later" and cannot be dismissed.
AppSheet {
    id: root

    readonly property QtObject controller: UpdateScope.maybeController
    readonly property bool _ready: root.controller !== null
    readonly property bool _mandatory: root._ready && root.controller.mandatory
    readonly property bool _busy: root._ready && root.controller.busy
    readonly property string _phase: root._ready ? root.controller.phase : "idle"
    readonly property string _latest: root._ready ? root.controller.latest : ""
    readonly property string _version: root._ready ? root.controller.currentVersion : ""
    readonly property string _notes: root._ready ? root.controller.notes : ""
    readonly property string _error: root._ready ? root.controller.error : ""
    readonly property bool _downloading: root._phase === "downloading"
    readonly property bool _progressKnown: root._ready && root.controller.hasProgress

    objectName: "updateSheet"
    dismissible: !root._mandatory
    title: root._mandatory ? qsTranslate("update", "Update required")
         : (!root._ready || !root.controller.hasInfo || root._latest === "")
           ? qsTranslate("update", "Update available")
           : qsTranslate("update", "Version %1 is available").arg(root._latest)
    subtitle: qsTranslate("update", "You have %1").arg(root._version)

    // The root shows the prompt once per run and never over an open update sheet.
    Component.onCompleted: AppRoot.noteUpdateSheet(true)
    onClosed: AppRoot.noteUpdateSheet(false)

    function _primaryText(): string {
        if (!root._busy)
            return qsTranslate("update", "Update");
        if (root._phase === "installing")
            return qsTranslate("update", "Installing…");
        if (root._downloading && root._progressKnown)
            return qsTranslate("update", "Downloading… %1%").arg(Math.round(root.controller.progress * 100));
        return qsTranslate("update", "Starting download…");
    }

    ColumnLayout {
        width: parent.width
        spacing: 14

        Rectangle {
            objectName: "updateWarning"
            visible: root._mandatory
            Layout.fillWidth: true
            implicitHeight: warningText.implicitHeight + 28
            radius: 16
            color: Theme.dangerSoft
            Accessible.role: Accessible.AlertMessage
            Accessible.name: warningText.text

            AppIcon {
                id: warningIcon
                x: 14
                y: 14
                name: "alert"
                size: 20
                color: Theme.dangerText
            }
            AppText {
                id: warningText
                anchors.left: warningIcon.right
                anchors.leftMargin: 10
                anchors.right: parent.right
                anchors.rightMargin: 14
                y: 14
                style: "small"
                wrapMode: Text.Wrap
                text: qsTranslate("update", "This version is no longer supported – the connection may not work without an update.")
            }
        }

        Rectangle {
            visible: root._notes.length > 0
            Layout.fillWidth: true
            implicitHeight: Math.min(260, notesText.implicitHeight + 24)
            radius: 16
            color: Theme.surfaceAlt

            Flickable {
                id: notes
                objectName: "updateNotes"
                anchors.fill: parent
                anchors.margins: 12
                contentWidth: width
                contentHeight: notesText.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                Accessible.role: Accessible.StaticText
                Accessible.name: root._notes

                ScrollBar.vertical: ScrollBar {
                    policy: notes.contentHeight > notes.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
                }

                AppText {
                    id: notesText
                    objectName: "updateNotesText"
                    width: notes.width - 8
                    style: "small"
                    color: Theme.textSecondary
                    wrapMode: Text.Wrap
                    text: root._notes
                }
            }
        }

        UpdateProgress {
            objectName: "updateProgress"
            visible: root._downloading
            Layout.fillWidth: true
            Layout.topMargin: 4
            known: root._progressKnown
            value: root._progressKnown ? root.controller.progress : 0
            Accessible.name: root._primaryText()
        }

        AppText {
            objectName: "updateCloseNote"
            visible: !root._busy
            Layout.fillWidth: true
            style: "small13"
            lineHeight: 1.45
            color: Theme.textMuted
            wrapMode: Text.Wrap
            text: qsTranslate("update", "The app will close during installation and the VPN will disconnect.")
        }

        AppText {
            objectName: "updateError"
            visible: root._error.length > 0
            Layout.fillWidth: true
            style: "small"
            color: Theme.dangerText
            wrapMode: Text.Wrap
            text: qsTranslate("update", "Failed: %1").arg(root._error)
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.topMargin: 4
            spacing: 8

            AppButton {
                objectName: "updatePrimary"
                Layout.fillWidth: true
                fullWidth: true
                size: "lg"
                variant: "primary"
                visible: root._ready
                busy: root._busy
                text: root._primaryText()
                onClicked: root.controller.startUpdate()
            }

            AppButton {
                objectName: "updateLater"
                Layout.fillWidth: true
                fullWidth: true
                size: "lg"
                variant: "secondary"
                visible: !root._mandatory
                text: qsTranslate("update", "Later")
                onClicked: {
                    if (root._ready)
                        root.controller.dismiss();
                    root.close();
                }
            }
        }
    }
}
