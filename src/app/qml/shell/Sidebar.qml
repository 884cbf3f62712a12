pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Teko

// The desktop shell's sidebar: the brand, the four items, and the core status card at the
// foot. "Account" is no page: it is never shown as selected; it opens the account.
Rectangle {
    id: root

    required property int currentIndex

    signal activated(int index)
    signal accountActivated

    objectName: "sidebar"
    implicitWidth: 232
    color: Theme.surface

    Rectangle {
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        width: 1
        color: Theme.border
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 17
        anchors.topMargin: 20
        anchors.bottomMargin: 16
        spacing: 4

        RowLayout {
            Layout.leftMargin: 8
            Layout.bottomMargin: 20
            spacing: 10

            FennMark {
                size: 24
                color: Theme.text
            }

            AppText {
                style: "brandSidebar"
                text: "Teko VPN"
            }
        }

        NavItem {
            objectName: "navConnection"
            iconName: "power"
            text: qsTranslate("shell", "Connection")
            selected: root.currentIndex === 0
            onClicked: root.activated(0)
        }

        NavItem {
            objectName: "navRouting"
            iconName: "routing"
            text: qsTranslate("shell", "Routing")
            selected: root.currentIndex === 1
            onClicked: root.activated(1)
        }

        NavItem {
            objectName: "navSettings"
            iconName: "gear"
            text: qsTranslate("shell", "Settings")
            selected: root.currentIndex === 2
            onClicked: root.activated(2)
        }

        NavItem {
            objectName: "navAccount"
            iconName: "person"
            text: qsTranslate("shell", "Account")
            selected: false
            onClicked: {
                // Signs in when needed, then the account screen covers the shell.
                const account = AccountScope.account;
                if (account)
                    account.openAccount();
                root.accountActivated();
            }
        }

        Item {
            Layout.fillHeight: true
        }

        CoreStatus {
            Layout.fillWidth: true
        }
    }
}
