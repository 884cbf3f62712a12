pragma ComponentBehavior: Bound
import QtQuick
import QtQml

// The stored subscriptions looked up by id, for the headings of the server list (a section
// heading knows only its subscription's id).
Instantiator {
    id: root

    // The subscription's entry (title, serverCount, selected), or null.
    function find(subscriptionId: string) {
        for (let i = 0; i < root.count; ++i) {
            const entry = root.objectAt(i) as SubscriptionEntry;
            if (entry && entry.subscriptionId === subscriptionId)
                return entry;
        }
        return null;
    }

    delegate: SubscriptionEntry {}
}
