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
    title: qsTranslate("shell", "Language")

    AppList {
        width: parent.width
        separatorIndent: 16

        Repeater {
            model: 3

            AppRow {
                id: row

                required property int index

                objectName: "languageChoice" + row.index
                title: root.labels[row.index]
                titleColor: UiLanguage.language === row.index ? Theme.accentText : Theme.text
                activatable: true
                trailing: Component {
                    CheckMark {
                        visible: UiLanguage.language === row.index
                    }
                }
                onClicked: {
                    root.close();
                    UiLanguage.setLanguage(row.index);
                }
            }
        }
    }
}
