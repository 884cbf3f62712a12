pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Teko

// What the servers page shows while there is no server at all: a globe, what to do, the
// add-server button and, while nobody is signed in, the account sign-in.
ColumnLayout {
    id: root

    readonly property var account: AccountScope.account
    readonly property bool canSignIn: !!root.account && !root.account.signedIn
                                      && typeof root.account.signIn === "function"

    signal add

    objectName: "serversEmptyState"
    spacing: 0

    Rectangle {
        Layout.alignment: Qt.AlignHCenter
        implicitWidth: 72
        implicitHeight: 72
        radius: 36
        color: Theme.accentSoft

        AppIcon {
            anchors.centerIn: parent
            name: "globe"
            size: 34
            color: Theme.accentText
        }
    }

    AppText {
        Layout.fillWidth: true
        Layout.topMargin: 20
        horizontalAlignment: Text.AlignHCenter
        style: "hero"
        wrapMode: Text.Wrap
        text: qsTranslate("servers", "No servers")
    }

    AppText {
        Layout.fillWidth: true
        Layout.topMargin: 8
        Layout.maximumWidth: 340
        Layout.alignment: Qt.AlignHCenter
        horizontalAlignment: Text.AlignHCenter
        style: "small"
        color: Theme.textMuted
        wrapMode: Text.Wrap
        text: qsTranslate("servers", "Scan a QR code, or paste a key or subscription link from your account.")
    }

    AppButton {
        objectName: "emptyStateAdd"
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 24
        variant: "primary"
        size: "lg"
        iconName: "plus"
        text: qsTranslate("servers", "Add server")
        onClicked: root.add()
    }

    AppButton {
        objectName: "emptyStateSignIn"
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 8
        visible: root.canSignIn
        variant: "plain"
        text: qsTranslate("servers", "Sign in")
        onClicked: root.account.signIn()
    }
}
