// Not bound: its components are instantiated by loaders and navigators, which 6.4 refuses
// for bound components.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Teko

// The signed-in user's page on the root navigator: who is signed in, the way into the web
// console, the account's keys with their renewal, buying a key and signing out. It syncs
// the keys once shown and on a pull (or the refresh button), and leaves as soon as nobody
// is signed in.
Rectangle {
    id: root

    readonly property QtObject account: AccountScope.account
    readonly property bool signedIn: root.account ? root.account.signedIn : false
    readonly property bool syncing: root.account ? root.account.syncing : false
    readonly property var keys: root.account ? root.account.keyList : []

    function leave() {
        const view = root.StackView.view;
        if (!view || view.currentItem !== root)
            return;
        // The root navigator is empty under its first screen: leaving that one clears it.
        if (view.depth > 1)
            view.pop();
        else
            view.clear(StackView.PopTransition);
    }

    function refresh() {
        if (root.account)
            root.account.refresh();
    }

    objectName: "accountScreen"
    color: Theme.background

    Component.onCompleted: Qt.callLater(() => root.signedIn ? root.refresh() : root.leave())
    onSignedInChanged: if (!root.signedIn) Qt.callLater(root.leave)

    TabPage {
        id: page

        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 760)
        // Room to scroll the last row above the window's snack bar.
        bottomSpace: 88
        // Pulled down past the top and let go: the keys are synced again.
        boundsBehavior: Flickable.DragOverBounds
        onDragEnded: if (page.contentY < -72) root.refresh()

        PageHeader {
            Layout.fillWidth: true
            title: qsTranslate("account", "Account")
            backLabel: qsTranslate("account", "Back")
            // Alone on the root navigator the header cannot pop the screen: leaving clears it.
            onBack: root.leave()

            AppButton {
                objectName: "accountRefresh"
                variant: "outline"
                iconName: "refresh"
                busy: root.syncing
                tooltip: qsTranslate("account", "Refresh")
                onClicked: root.refresh()
            }
        }

        AppList {
            Layout.fillWidth: true
            separatorIndent: 68

            AppRow {
                objectName: "accountProfile"
                Accessible.role: Accessible.StaticText
                title: root.account && root.account.userName.length > 0 ? root.account.userName : qsTranslate("account", "Account")
                bold: true
                subtitle: root.syncing ? qsTranslate("account", "Updating keys…") : qsTranslate("account", "Keys update automatically")
                leading: Component {
                    IconCircle {
                        iconName: "person"
                        size: 40
                    }
                }
                trailing: Component {
                    Spinner {
                        objectName: "accountSyncSpinner"
                        visible: root.syncing
                        size: 18
                    }
                }
            }

            AppRow {
                objectName: "accountConsole"
                title: qsTranslate("account", "Open console")
                subtitle: qsTranslate("account", "Ad key, referrals, profile")
                activatable: true
                leading: Component {
                    Item {
                        implicitWidth: 40
                        implicitHeight: 40

                        AppIcon {
                            anchors.centerIn: parent
                            name: "globe"
                            size: 22
                            color: Theme.textSecondary
                        }
                    }
                }
                trailing: Component {
                    AppIcon {
                        name: "link"
                        size: 18
                        color: Theme.textMuted
                    }
                }
                onClicked: root.account.openConsolePage()
            }
        }

        SectionHeader {
            Layout.fillWidth: true
            Layout.topMargin: 24
            text: qsTranslate("account", "Keys")
        }

        AppCard {
            objectName: "accountNoKeys"
            Layout.fillWidth: true
            visible: root.keys.length === 0
            bordered: true

            AppText {
                width: page.width - 40 - 32
                style: "body"
                color: Theme.textSecondary
                wrapMode: Text.Wrap
                text: root.syncing
                    ? qsTranslate("account", "Loading…")
                    : qsTranslate("account", "No keys yet – buy your first one and it will appear in “Servers” right away.")
            }
        }

        AppList {
            objectName: "accountKeys"
            Layout.fillWidth: true
            visible: root.keys.length > 0
            separatorIndent: 68

            Repeater {
                // Hidden from the list's separators; the rows it makes are shown.
                visible: false
                model: root.keys

                KeyRow {
                    required property var modelData

                    key: modelData
                }
            }
        }

        AppButton {
            objectName: "accountBuyKey"
            Layout.fillWidth: true
            Layout.topMargin: 20
            variant: "primary"
            size: "lg"
            fullWidth: true
            iconName: "plus"
            text: qsTranslate("account", "Buy a key")
            onClicked: AppRoot.openSheet("purchase", {})
        }

        AppList {
            Layout.fillWidth: true
            Layout.topMargin: 24

            AppRow {
                objectName: "accountSignOut"
                title: qsTranslate("account", "Sign out")
                titleColor: Theme.dangerText
                activatable: true
                leading: Component {
                    AppIcon {
                        name: "person"
                        size: 22
                        color: Theme.dangerText
                    }
                }
                onClicked: signOutDialog.open()
            }
        }
    }

    SignOutDialog {
        id: signOutDialog

        onConfirmed: root.account.signOut()
    }
}
