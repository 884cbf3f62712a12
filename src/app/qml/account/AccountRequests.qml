// Not bound: its components are instantiated by loaders and navigators, which 6.4 refuses
// for bound components.
import QtQuick
import Teko

// Carries out what the account asks for once a sign-in went through: the account screen on
// the root navigator, or the purchase sheet. The root reads it after the first frame and
// hands it the root navigator, which may arrive later than a request.
Item {
    id: root

    readonly property QtObject account: AccountScope.account
    // The root navigator, over the shell; null until it is read.
    property Navigator navigator: null
    // The account screen was asked for before the navigator was there.
    property bool _screenPending: false

    function openAccountScreen() {
        const navigator = root.navigator;
        if (!navigator) {
            root._screenPending = true;
            return;
        }
        root._screenPending = false;
        const top = navigator.currentItem;
        if (top && top.objectName === "accountScreen")
            return;
        navigator.push(accountScreen);
    }

    onNavigatorChanged: {
        if (root._screenPending)
            root.openAccountScreen();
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
