// Not bound: its components are instantiated by loaders and navigators, which 6.4 refuses
// for bound components.
import QtQuick
import Teko

// The sheets of the whole window, opened by name through AppRoot.openSheet: a screen asks
// for another area's sheet without holding its component. Each sheet is built when asked
// for and destroyed once closed.
Item {
    id: root

    // name → the sheet's component; an area adds its sheets here.
    readonly property var sheets: ({
        "update": updateSheet,
        "purchase": purchaseSheet,
        "location": locationSheet,
        "addServer": addServerSheet,
        "subscription": subscriptionSheet
    })

    // Opens the sheet called `name` with `properties`; null (and a warning) for an unknown name.
    function show(name: string, properties: var): QtObject {
        const component = root.sheets[name] as Component;
        if (!component) {
            console.warn("RootSheets: no sheet named", name);
            return null;
        }
        const sheet = component.createObject(root, properties ?? {});
        if (!sheet) {
            console.warn("RootSheets: the sheet", name, "could not be built:", component.errorString());
            return null;
        }
        // A window torn down with the sheet open has already taken the sheet with it.
        sheet.closed.connect(() => {
            if (sheet && typeof sheet.destroy === "function")
                sheet.destroy();
        });
        sheet.open();
        return sheet;
    }

    objectName: "rootSheets"

    Component {
        id: updateSheet

        UpdateSheet {}
    }

    // Buying or renewing a key: keyId (-1 or absent for a new key), renewTitle.
    Component {
        id: purchaseSheet

        PurchaseSheet {}
    }

    // Moving an account key to another country: keyId, subscriptionId.
    Component {
        id: locationSheet

        LocationSheet {}
    }

    // Adding a server by its key (from the servers page and panel).
    Component {
        id: addServerSheet

        AddServerSheet {
            announce: true
        }
    }

    Component {
        id: subscriptionSheet

        SubscriptionSheet {}
    }

    Connections {
        target: AppRoot

        function onSheetRequested(name: string, properties: var) {
            root.show(name, properties);
        }
    }
}
