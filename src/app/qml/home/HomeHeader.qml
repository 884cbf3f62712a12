pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Teko

// The narrow home page's header: the brand on the left, the account button on the right.
RowLayout {
    id: root

    spacing: 10

    FennMark {
        Layout.leftMargin: 20
        Layout.topMargin: 16
        size: 24
        color: Theme.text
    }

    AppText {
        Layout.topMargin: 16
        Layout.fillWidth: true
        style: "brand"
        text: "Teko VPN"
    }

    AppButton {
        objectName: "homeAccountButton"
        Layout.rightMargin: 20
        Layout.topMargin: 16
        variant: "outline"
        iconName: "person"
        tooltip: qsTranslate("home", "Account")
        // Signs in when needed, then the account screen covers the shell.
        onClicked: {
            const account = AccountScope.account;
            if (account)
                account.openAccount();
        }
    }
}
