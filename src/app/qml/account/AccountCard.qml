// Not bound: its components are instantiated by loaders and navigators, which 6.4 refuses
// for bound components.
import QtQuick
import QtQuick.Layouts
import Teko

// The account at the top of the narrow Settings page: "Sign in" while signed out, else the
// account's name. Activating it signs in when needed and opens the account screen.
AppCard {
    id: root

    readonly property QtObject account: AccountScope.account
    readonly property bool signedIn: root.account ? root.account.signedIn : false
    readonly property bool signingIn: root.account ? root.account.signingIn : false
    readonly property string title: !root.signedIn ? qsTranslate("account", "Sign in")
        : root.account.userName.length > 0 ? root.account.userName : qsTranslate("account", "Account")

    objectName: "settingsAccountCard"
    visible: root.account !== null
    activatable: true
    accessibleName: root.title
    implicitHeight: row.implicitHeight + 2 * root.padding
    onClicked: root.account.openAccount()

    RowLayout {
        id: row

        width: root.width - 2 * root.padding
        spacing: 14

        IconCircle {
            iconName: "person"
            size: 44
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            AppText {
                objectName: "settingsAccountTitle"
                Layout.fillWidth: true
                style: "body"
                font.pixelSize: 16
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
                text: root.title
            }

            AppText {
                Layout.fillWidth: true
                style: "small13"
                color: Theme.textMuted
                wrapMode: Text.Wrap
                text: root.signedIn ? qsTranslate("account", "Keys, renewal and payment")
                                    : qsTranslate("account", "Purchased keys will appear here automatically")
            }
        }

        Spinner {
            visible: root.signingIn
            size: 18
            color: Theme.accentBright
        }

        AppIcon {
            visible: !root.signingIn
            name: "chevronRight"
            size: 20
            color: Theme.textFaint
        }
    }
}
