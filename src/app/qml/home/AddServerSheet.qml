pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Teko

// Adding a server: paste a key from the clipboard or type it into the key field, with the
// import's progress, its failure in place or the hint below the field; then, for those
// without a key yet, the account sign-in and buying a key.
AppSheet {
    id: root

    // The sheet says the result of a successful import itself (on the window's snack bar);
    // otherwise its owner does, from `imported`.
    property bool announce: false
    readonly property var account: AccountScope.account
    readonly property bool canSignIn: !!root.account && !root.account.signedIn
                                      && typeof root.account.signIn === "function"

    // The import succeeded; `message` is its result for the snack bar.
    signal imported(string message)

    // Imports the clipboard's text; with nothing there, says so and turns to the field.
    function paste() {
        if (field.busy)
            return;
        const text = AppRoot.clipboardText().trim();
        if (text === "") {
            field.error = qsTranslate("home", "Clipboard is empty – paste or type a key in the field");
            field.focusInput();
            return;
        }
        field.submitText(text);
    }

    objectName: "addServerSheet"
    title: qsTranslate("home", "Add server")

    onOpened: {
        field.error = "";
        field.focusInput();
    }

    ColumnLayout {
        objectName: "addServerBody"
        width: parent.width
        spacing: 0

        MethodTile {
            objectName: "pasteKeyTile"
            Layout.fillWidth: true
            Layout.bottomMargin: 16
            enabled: !field.busy
            iconName: "clipboard"
            text: qsTranslate("home", "Paste key")
            onClicked: root.paste()
        }

        KeyField {
            id: field

            objectName: "sheetKey"
            Layout.fillWidth: true
            onImported: message => {
                root.close();
                if (root.announce)
                    AppRoot.snack(message, 4000);
                root.imported(message);
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.topMargin: 10
            implicitHeight: Math.max(20, state.implicitHeight)

            Spinner {
                objectName: "sheetKeyBusy"
                visible: field.busy
                size: 18
                color: Theme.accentText
            }

            AppText {
                id: state

                objectName: field.error !== "" ? "sheetKeyError" : "sheetKeyHint"
                width: parent.width
                style: "small13"
                wrapMode: Text.Wrap
                color: field.error !== "" ? Theme.dangerText : Theme.textMuted
                visible: !field.busy
                text: field.error !== "" ? field.error
                    : qsTranslate("home", "vless://, hysteria2://, trojan:// keys and subscription links are supported")
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.topMargin: 20
            Layout.bottomMargin: 20
            visible: !!root.account
            height: 1
            color: Theme.border
        }

        AppButton {
            objectName: "sheetSignIn"
            Layout.fillWidth: true
            Layout.bottomMargin: 10
            visible: root.canSignIn
            fullWidth: true
            variant: "primary"
            size: "lg"
            iconName: "person"
            text: qsTranslate("home", "Sign in")
            onClicked: {
                const account = root.account;
                root.close();
                account.signIn();
            }
        }

        AppButton {
            objectName: "sheetBuyKey"
            Layout.fillWidth: true
            visible: !!root.account
            fullWidth: true
            variant: "secondary"
            size: "lg"
            iconName: "link"
            text: qsTranslate("home", "Buy a key")
            onClicked: {
                const account = root.account;
                root.close();
                // Signs in first when needed, then asks for the purchase sheet.
                if (typeof account.buyKey === "function")
                    account.buyKey();
                else
                    AppRoot.openSheet("purchase", {});
            }
        }

        AppText {
            Layout.fillWidth: true
            Layout.topMargin: 16
            style: "small13"
            color: Theme.textMuted
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            text: qsTranslate("home", "Find your key and subscription link in your account – each key has a “Connect VPN” button.")
        }
    }
}
