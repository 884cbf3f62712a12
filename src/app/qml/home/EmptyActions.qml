pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Teko

// The first-run actions under the hero while no server is stored.
ColumnLayout {
    id: root

    signal addServer

    spacing: 12

    AppButton {
        objectName: "emptyAddServer"
        Layout.fillWidth: true
        variant: "primary"
        size: "lg"
        fullWidth: true
        iconName: "plus"
        text: qsTranslate("home", "Add server")
        onClicked: root.addServer()
    }

    AppButton {
        objectName: "emptyBuyKey"
        Layout.alignment: Qt.AlignHCenter
        variant: "plain"
        text: qsTranslate("home", "Buy a key")
        // Signs in when needed, then the purchase sheet of a new key.
        onClicked: {
            const account = AccountScope.account;
            if (account)
                account.buyKey();
        }
    }
}
