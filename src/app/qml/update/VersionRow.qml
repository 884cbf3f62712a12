pragma ComponentBehavior: Bound
import QtQuick
import Teko

// Placeholder of the Settings version row: the version only, inert.
AppRow {
    objectName: "settingsVersionRow"
    title: qsTranslate("settings", "Version %1").arg(Qt.application.version)
    leading: Component {
        AppIcon {
            name: "refresh"
            size: 22
            color: Theme.textSecondary
        }
    }
}
