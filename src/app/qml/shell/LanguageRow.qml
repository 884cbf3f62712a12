// Not bound: its components are instantiated by loaders and navigators, which 6.4 refuses
// for bound components.
import QtQuick
import Teko

// "Language" with the chosen language as its value; opens the choice of three. The two
// languages are always named in their own language.
AppRow {
    id: root

    readonly property var labels: [qsTranslate("settings", "System default"), "Русский", "English"]

    title: qsTranslate("settings", "Language")
    chevron: true
    activatable: true
    leading: Component {
        AppIcon {
            name: "globe"
            size: 22
            color: Theme.textSecondary
        }
    }
    trailing: Component {
        RowValue {
            objectName: "settingsLanguageValue"
            text: root.labels[UiLanguage.language]
        }
    }
    onClicked: sheet.open()

    LanguageSheet {
        id: sheet

        labels: root.labels
    }
}
