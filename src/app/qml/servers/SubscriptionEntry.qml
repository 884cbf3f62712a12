pragma ComponentBehavior: Bound
import QtQml

// One stored subscription as the servers screens read it.
QtObject {
    required property string subscriptionId
    required property string title
    required property int serverCount
    // Automatic selection is on for this subscription.
    required property bool selected
    required property bool refreshing
    // The last refresh's failure, or undefined.
    required property var lastError
    required property var expiry
    required property var used
    required property var total
    required property string providerUrl
    required property var updatedAt
}
