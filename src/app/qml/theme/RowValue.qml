pragma ComponentBehavior: Bound
import QtQuick
import Teko

// The value at the end of a row: 15 points, muted, tabular digits.
AppText {
    style: "body15"
    num: true
    color: Theme.textMuted
    elide: Text.ElideRight
    maximumLineCount: 1
}
