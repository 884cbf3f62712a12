// Not bound: its components are instantiated by loaders and navigators, which 6.4 refuses
// for bound components.
import QtQuick
import Teko

// The language choice: system, Russian, English. A choice closes the sheet first, then
// sets the language (the one already chosen changes nothing).
AppSheet {
    id: root

    required property var labels

    objectName: "languageSheet"
    title: qsTranslate("settings", "Language")

    AppList {
        width: parent.width
        separatorIndent: 16

        Repeater {
            // Not one of the list's rows: no separator is drawn for it.
            visible: false
            model: 3

            ChoiceRow {
                id: row

                required property int index

                objectName: "languageChoice" + row.index
                title: root.labels[row.index]
                selected: UiLanguage.language === row.index
                onActivated: {
                    root.close();
                    UiLanguage.setLanguage(row.index);
                }
            }
        }
    }
}
