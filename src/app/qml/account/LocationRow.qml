// Not bound: its components are instantiated by loaders and navigators, which 6.4 refuses
// for bound components.
import QtQuick
import Teko

// One country of the location sheet: its chip and name, the latency (or a spinner while the
// key moves there), and a check mark on the key's present country.
AppRow {
    id: root

    // A location as LocationFlow.locations gives it.
    required property var place
    property bool current: false
    property bool applying: false
    property bool measuring: false
    property bool fastest: false
    property bool enabledChoice: true
    property var latency

    objectName: "location_" + root.place.key
    Accessible.selectable: true
    Accessible.selected: root.current
    title: root.place.title
    titleColor: root.current ? Theme.accentText : Theme.text
    subtitle: root.fastest ? qsTranslate("account", "Fastest") : ""
    subtitleColor: Theme.successText
    activatable: root.enabledChoice
    leading: Component {
        CountryChip {
            code: root.place.countryCode
            size: 40
            highlighted: root.current
        }
    }
    trailing: Component {
        Row {
            spacing: 10

            Spinner {
                anchors.verticalCenter: parent.verticalCenter
                visible: root.applying
            }

            PingText {
                objectName: "locationPing_" + root.place.key
                anchors.verticalCenter: parent.verticalCenter
                visible: !root.applying
                busy: root.measuring
                latency: root.latency
            }

            CheckMark {
                anchors.verticalCenter: parent.verticalCenter
                visible: root.current
            }
        }
    }
}
