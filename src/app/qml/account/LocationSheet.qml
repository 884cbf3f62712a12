// Not bound: its components are instantiated by loaders and navigators, which 6.4 refuses
// for bound components.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Teko

// Moving an account key to another country: the countries it may move to with the latency
// from this device, the fastest first, and the key's present country checked.
AppSheet {
    id: root

    property real keyId: -1
    property string subscriptionId
    // The port the locations' ping hosts are measured on.
    property int probePort: 443
    readonly property alias flow: flow
    readonly property real _maxBody: (root.parent ? root.parent.height * 0.92 : 600) - 110

    function titleOf(key: string): string {
        const locations = flow.locations;
        for (let i = 0; i < locations.length; ++i) {
            if (locations[i].key === key)
                return locations[i].title;
        }
        return "";
    }

    objectName: "locationSheet"
    title: qsTranslate("account", "Country")
    subtitle: qsTranslate("account", "Your key and link stay the same")

    Component.onCompleted: Qt.callLater(flow.start)

    LocationFlow {
        id: flow

        account: AccountScope.account
        keyId: root.keyId
        subscriptionId: root.subscriptionId
        probePort: root.probePort
        onCloseRequested: root.close()
        onMessage: text => sheetSnack.show(text)
    }

    Item {
        width: parent.width
        implicitHeight: scroller.height
        height: scroller.height

        Flickable {
            id: scroller

            width: parent.width
            height: Math.min(body.implicitHeight, root._maxBody)
            contentWidth: width
            contentHeight: body.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: body

                width: scroller.width
                spacing: 0

                Item {
                    objectName: "locationLoading"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 120
                    visible: flow.loading

                    Spinner {
                        anchors.centerIn: parent
                        size: 32
                    }
                }

                AppText {
                    objectName: "locationMessage"
                    Layout.fillWidth: true
                    Layout.bottomMargin: 12
                    visible: !flow.loading && (flow.error.length > 0 || flow.locations.length < 2)
                    style: "body"
                    color: flow.error.length > 0 ? Theme.dangerText : Theme.textSecondary
                    wrapMode: Text.Wrap
                    text: flow.error.length > 0 ? flow.error : qsTranslate("account", "No other countries yet")
                }

                AppList {
                    objectName: "locationList"
                    Layout.fillWidth: true
                    visible: !flow.loading && flow.error.length === 0 && flow.locations.length >= 2
                    separatorIndent: 68

                    AppRow {
                        objectName: "locationFastest"
                        title: qsTranslate("account", "Fastest")
                        subtitle: (flow.fastest.length > 0 ? root.titleOf(flow.fastest) + " · " : "")
                            + qsTranslate("account", "By latency from this device")
                        subtitleLines: 2
                        activatable: flow.fastest.length > 0 && flow.applying.length === 0
                        leading: Component {
                            IconCircle {
                                iconName: "bolt"
                                size: 40
                            }
                        }
                        trailing: Component {
                            Item {
                                implicitWidth: Math.max(fastestSpinner.width, fastestPing.implicitWidth)
                                implicitHeight: 20

                                Spinner {
                                    id: fastestSpinner

                                    anchors.centerIn: parent
                                    visible: flow.applying.length > 0 && flow.applying === flow.fastest
                                }

                                PingText {
                                    id: fastestPing

                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: !fastestSpinner.visible
                                    busy: flow.probing && flow.fastest.length === 0
                                    latency: flow.fastest.length > 0 ? flow.results[flow.fastest] : undefined
                                }
                            }
                        }
                        onClicked: flow.chooseFastest()
                    }

                    Repeater {
                        // Hidden from the list's separators; the rows it makes are shown.
                        visible: false
                        model: flow.locations

                        LocationRow {
                            required property var modelData

                            place: modelData
                            current: modelData.key === flow.currentLocation
                            applying: flow.applying === modelData.key
                            measuring: flow.probing && modelData.hasPing && flow.results[modelData.key] === undefined
                            latency: flow.results[modelData.key]
                            fastest: flow.fastest === modelData.key
                            enabledChoice: flow.applying.length === 0
                            onClicked: flow.choose(modelData.key)
                        }
                    }
                }

                SectionFooter {
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    visible: flow.locations.length >= 2
                    text: qsTranslate("account", "Servers in the subscription change right away. If the VPN is on, we reconnect automatically.")
                }
            }
        }

        // A failure, over the sheet's foot for 4 seconds (the window's own bar is under the sheet).
        SnackBar {
            id: sheetSnack

            function show(message: string) {
                sheetSnack.text = message;
                sheetTimer.restart();
            }

            objectName: "locationSnack"
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width
            text: ""

            Timer {
                id: sheetTimer

                interval: 4000
                onTriggered: sheetSnack.text = ""
            }
        }
    }
}
