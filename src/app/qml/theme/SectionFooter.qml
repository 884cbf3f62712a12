pragma ComponentBehavior: Bound
import QtQuick
import Teko

// Explanatory text under a list, muted unless a colour is given.
AppText {
    style: "small13"
    lineHeight: 1.45
    color: Theme.textMuted
    wrapMode: Text.Wrap
    leftPadding: 4
    rightPadding: 4
    topPadding: 8
}
