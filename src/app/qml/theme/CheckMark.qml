pragma ComponentBehavior: Bound
import QtQuick
import Teko

// The check mark of a selected item.
AppIcon {
    name: "check"
    size: 22
    color: Theme.accentText
    label: qsTranslate("theme", "Selected")
}
