// Not bound: the list's section headings and the swipe's background are made by the view
// and the swipe, which 6.4 refuses for bound components.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Teko

// One server of the servers page: a 40-pixel country chip, the name, the protocol with the
// expiry of a standalone key, the latency and, when selected, the check mark in the accent
// colour. A standalone key can be swiped towards the start to delete it, after a question.
// The placeholder of a subscription without servers is an inactive line saying so.
SwipeDelegate {
    id: root

    required property int index
    required property string profileId
    // The list's section the row belongs to.
    required property string group
    required property string name
    required property string countryCode
    required property string protocol
    required property var latency
    required property bool probing
    required property bool selected
    required property bool standalone
    required property var expiry
    required property bool placeholder
    property bool firstInCard: true
    property bool lastInCard: true

    readonly property bool _expired: root.expiry !== undefined && root.expiry !== null
                                     && new Date(root.expiry) < new Date()
    readonly property bool _warn: root.standalone && root.expiry !== undefined && root.expiry !== null
                                  && Format.expiresSoon(root.expiry)
    readonly property string subtitle: {
        if (!root.standalone || root.expiry === undefined || root.expiry === null)
            return root.protocol;
        const day = Format.date(root.expiry, UiLanguage.locale);
        return root.protocol + " · " + (root._expired ? qsTranslate("servers", "expired %1").arg(day)
                                                      : qsTranslate("servers", "expires %1").arg(day));
    }

    signal picked(string profileId)
    // Swiped away: the owner asks and then deletes, or puts the row back.
    signal deleteAsked(string profileId, string name)

    // Back in place, after the question was answered "Cancel" or the row was reused.
    function putBack() {
        root.swipe.close();
    }

    objectName: root.placeholder ? "noServers_" + root.group : "serverRow" + root.index
    implicitHeight: root.placeholder ? 56 : 68
    enabled: !root.placeholder
    padding: 0
    leftPadding: 16
    rightPadding: 16
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    swipe.enabled: root.standalone
    onClicked: root.picked(root.profileId)
    swipe.onCompleted: root.deleteAsked(root.profileId, root.name)
    ListView.onReused: root.swipe.close()

    Accessible.role: root.placeholder ? Accessible.StaticText : Accessible.Button
    Accessible.name: root.placeholder ? qsTranslate("servers", "No supported servers in this subscription")
                                      : root.name + ", " + root.subtitle
    Accessible.selectable: true
    Accessible.selected: root.selected
    Accessible.onPressAction: root.clicked()

    background: CardSlice {
        first: root.firstInCard
        last: root.lastInCard
        indent: 70

        Rectangle {
            anchors.fill: parent
            anchors.margins: 4
            radius: 18
            color: Theme.text
            opacity: root.pressed ? 0.06 : (root.hovered ? 0.03 : 0)
        }
    }

    swipe.right: Rectangle {
        objectName: "deleteReveal"
        width: root.width
        height: root.height
        anchors.right: parent.right
        radius: 20
        color: Theme.danger

        AppIcon {
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            name: "trash"
            size: 22
            color: "#FFFFFF"
            label: qsTranslate("servers", "Delete")
        }
    }

    contentItem: RowLayout {
        spacing: 14

        // No ids inside: an id makes the control build its content at once, beside the
        // style's own, instead of deferring it.
        AppText {
            objectName: "noServersRow"
            Layout.fillWidth: true
            visible: root.placeholder
            style: "body"
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: Theme.textMuted
            // Laid out only in the placeholder, not in every server's row.
            text: root.placeholder ? qsTranslate("servers", "No supported servers in this subscription")
                                   : ""
        }

        CountryChip {
            visible: !root.placeholder
            code: root.countryCode
            size: 40
            highlighted: root.selected
        }

        ColumnLayout {
            Layout.fillWidth: true
            visible: !root.placeholder
            spacing: 3

            AppText {
                Layout.fillWidth: true
                style: "body"
                elide: Text.ElideRight
                maximumLineCount: 1
                color: root.selected ? Theme.accentText : Theme.text
                text: root.name
            }

            AppText {
                objectName: "serverSubtitle"
                Layout.fillWidth: true
                style: "small13"
                elide: Text.ElideRight
                maximumLineCount: 1
                color: root._warn ? Theme.warningText : Theme.textMuted
                text: root.subtitle
            }
        }

        PingText {
            visible: !root.placeholder
            latency: root.latency
            busy: root.probing
        }

        CheckMark {
            Layout.leftMargin: -4
            visible: root.selected && !root.placeholder
            // The icon is asked for only on the selected row.
            name: visible ? "check" : ""
        }
    }

    FocusRing {
        target: root
        radius: 18
    }
}
