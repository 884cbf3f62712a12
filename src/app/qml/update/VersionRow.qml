// Not bound: its components are instantiated by loaders and navigators, which 6.4 refuses
// for bound components.
import QtQuick
import Teko

// "Version 1.5.1" with the update state below it. Activating it checks for updates now and
// then opens the update sheet, or says that this is the latest version (or that the check
// failed). Inert until the update controller exists and while a check runs.
AppRow {
    id: root

    readonly property QtObject controller: UpdateScope.maybeController
    readonly property bool _ready: root.controller !== null
    readonly property bool _checking: root._ready && root.controller.checking
    readonly property bool _downloading: root._ready && root.controller.phase === "downloading"
    readonly property bool _available: root._ready && root.controller.updateAvailable
    // A check started here, whose outcome this row answers.
    property bool _waiting: false

    objectName: "settingsVersionRow"
    title: qsTranslate("update", "Version %1").arg(root._ready ? root.controller.currentVersion : AppRoot.version)
    subtitle: {
        if (!root._ready)
            return "";
        if (root._downloading)
            return qsTranslate("update", "Downloading update…");
        if (root._available)
            return root.controller.latest !== ""
                ? qsTranslate("update", "%1 available").arg(root.controller.latest)
                : qsTranslate("update", "New version available");
        if (root._checking)
            return qsTranslate("update", "Checking…");
        return qsTranslate("update", "Check for updates");
    }
    subtitleColor: root._available && !root._downloading ? Theme.accentText : Theme.textMuted
    activatable: root._ready && !root._checking
    leading: Component {
        AppIcon {
            name: "refresh"
            size: 22
            color: Theme.textSecondary
        }
    }
    onClicked: {
        root._waiting = true;
        root.controller.startCheck(true);
    }

    Connections {
        target: root.controller
        enabled: root._waiting

        function onCheckFinished() {
            root._waiting = false;
            const controller = root.controller;
            if (controller.updateAvailable || controller.mandatory)
                AppRoot.openSheet("update", {});
            else
                AppRoot.snack(controller.lastCheckFailed
                              ? qsTranslate("update", "Couldn't check for updates – no connection to the server")
                              : qsTranslate("update", "You have the latest version"), 4000);
        }
    }
}
