// Not bound: its components are instantiated by loaders and navigators, which 6.4 refuses
// for bound components.
import QtQuick
import Teko

// "Language" with the chosen language as its value; opens the choice of three.
AppRow {
    id: root

    readonly property var labels: [qsTranslate("shell", "System default"), "Русский", "English"]

    title: qsTranslate("shell", "Language")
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
            text: root.labels[UiLanguage.language]
        }
    }
    onClicked: sheet.open()

    LanguageSheet {
        id: sheet

        labels: root.labels
    }
}
