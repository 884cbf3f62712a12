pragma ComponentBehavior: Bound
import QtQuick
import Teko

// The routing modes' labels and descriptions, in the order of the modes (from subscription,
// Russian sites direct).
QtObject {
    readonly property var labels: [qsTranslate("settings", "From subscription"),
        qsTranslate("settings", "Russian sites direct")]
    readonly property var descriptions: [
        qsTranslate("settings", "Rules set for the key in your account; without them, everything goes through VPN"),
        qsTranslate("settings", "Russian sites and services bypass VPN")]
}
