// Not bound: its components are instantiated by loaders and navigators, which 6.4 refuses
// for bound components.
import QtQuick
import Teko

// Carries out what the account asks for once a sign-in went through: the account screen on
// the root navigator, or the purchase sheet. It sits beside the root navigator.
Item {
    id: root

    readonly property QtObject account: AccountScope.account
    // The navigator beside this item, which holds the shell.
    readonly property Navigator navigator: {
        const siblings = root.parent ? root.parent.children : [];
        for (let i = 0; i < siblings.length; ++i) {
            if (siblings[i].objectName === "rootNavigator")
                return siblings[i] as Navigator;
        }
        return null;
    }

    function openAccountScreen() {
        const navigator = root.navigator;
        if (!navigator)
            return;
        const top = navigator.currentItem;
        if (top && top.objectName === "accountScreen")
            return;
        navigator.push(accountScreen);
    }

    Connections {
        target: root.account
        ignoreUnknownSignals: true

        function onAccountScreenRequested() {
            root.openAccountScreen();
        }

        function onPurchaseRequested(keyId: real, title: string) {
            AppRoot.openSheet("purchase", { keyId: keyId, renewTitle: title });
        }
    }

    Component {
        id: accountScreen

        AccountScreen {}
    }
}
