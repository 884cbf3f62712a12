pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Teko

// The one-line key field with its "Add" button. Submitting (the button or Enter) imports
// the trimmed text; the field is cleared only after a successful import. A submit while an
// import runs, or of blanks only, does nothing.
RowLayout {
    id: root

    property bool busy: false
    // The last import's failure, for the owner to show.
    property string error: ""

    signal imported(string message)
    signal failed(string message)

    function submit() {
        if (root.submitText(input.text))
            root._fromField = true;
    }

    // Imports `text` (the field's or a pasted one); false when it was not started.
    function submitText(text: string): bool {
        const trimmed = text.trim();
        if (trimmed === "" || root.busy)
            return false;
        root.busy = true;
        root.error = "";
        root._fromField = false;
        AppRoot.importKey(trimmed);
        return true;
    }

    function focusInput() {
        input.forceActiveFocus();
    }

    // The running import came from the field's own text (cleared when it succeeds).
    property bool _fromField: false

    spacing: 8

    Connections {
        target: AppRoot
        enabled: root.busy

        function onImportFinished(ok: bool, message: string) {
            root.busy = false;
            if (ok) {
                if (root._fromField)
                    input.clear();
                root.imported(message);
            } else {
                root.error = message;
                root.failed(message);
                root.focusInput();
            }
        }
    }

    TextField {
        id: input

        objectName: root.objectName + "Input"
        Layout.fillWidth: true
        Layout.preferredHeight: 44
        enabled: !root.busy
        placeholderText: qsTranslate("servers", "vless:// key or subscription link")
        placeholderTextColor: Theme.textFaint
        color: Theme.text
        font.family: Theme.textFont
        font.pixelSize: 14
        leftPadding: 16
        rightPadding: 16
        selectByMouse: true
        Accessible.role: Accessible.EditableText
        Accessible.name: input.placeholderText
        onAccepted: root.submit()

        background: Rectangle {
            radius: height / 2
            color: Theme.surface
            border.width: input.activeFocus ? 2 : 1
            border.color: input.activeFocus ? Theme.accent : Theme.borderStrong
        }
    }

    AppButton {
        objectName: root.objectName + "Add"
        variant: "primary"
        text: qsTranslate("servers", "Add")
        busy: root.busy
        onClicked: root.submit()
    }
}
