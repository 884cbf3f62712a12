// Not bound: its components are instantiated by loaders and navigators, which 6.4 refuses
// for bound components.
import QtQuick
import Teko

// The sheets of the whole window, opened by name through AppRoot.openSheet: a screen asks
// for another area's sheet without holding its component. Each sheet is built when asked
// for and destroyed once closed; its file is read when it is first asked for, so neither
// the sheets nor the controls library they are made of are read before.
Item {
    id: root

    // name → the sheet's file; an area adds its sheets here.
    readonly property var sheets: ({
        "update": "../update/UpdateSheet.qml",
        // Buying or renewing a key: keyId (-1 or absent for a new key), renewTitle.
        "purchase": "../account/PurchaseSheet.qml",
        // Moving an account key to another country: keyId, subscriptionId.
        "location": "../account/LocationSheet.qml",
        // Adding a server by its key (from the servers page and panel).
        "addServer": "../home/AddServerSheet.qml",
        "subscription": "../servers/SubscriptionSheet.qml"
    })
    // Initial properties a sheet of that name always gets (the caller's come on top).
    readonly property var defaults: ({
        "addServer": { announce: true }
    })
    // name → its component, once read.
    property var _components: ({})

    function component(name: string): Component {
        const known = root._components[name] as Component;
        if (known)
            return known;
        const file = root.sheets[name];
        if (!file)
            return null;
        const read = Qt.createComponent(Qt.resolvedUrl(file));
        if (read.status !== Component.Ready) {
            console.warn("RootSheets: the sheet", name, "could not be read:", read.errorString());
            return null;
        }
        root._components[name] = read;
        return read;
    }

    // Opens the sheet called `name` with `properties`; null (and a warning) for an unknown name.
    function show(name: string, properties: var): QtObject {
        if (!root.sheets[name]) {
            console.warn("RootSheets: no sheet named", name);
            return null;
        }
        const component = root.component(name);
        if (!component)
            return null;
        const initial = Object.assign({}, root.defaults[name] ?? {}, properties ?? {});
        const sheet = component.createObject(root, initial);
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

    Connections {
        target: AppRoot

        function onSheetRequested(name: string, properties: var) {
            root.show(name, properties);
        }
    }
}
