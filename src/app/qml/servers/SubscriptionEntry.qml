pragma ComponentBehavior: Bound
import QtQml

// One stored subscription as the server list's headings read it.
QtObject {
    required property string subscriptionId
    required property string title
    required property int serverCount
    // Automatic selection is on for this subscription.
    required property bool selected
}
