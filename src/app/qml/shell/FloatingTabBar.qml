// Not bound: its components are instantiated by loaders and navigators, which 6.4 refuses
// for bound components.
import QtQuick
import QtQuick.Layouts
import Teko

// The narrow shell's tab bar: a glass pill over the bottom edge of the pages. The pages
// behind it are blurred where the scene graph can (OpenGL); the software renderer draws no
// effects, so there the pill is a plain translucent fill.
Item {
    id: root

    required property int currentIndex
    // What lies behind the bar (the pages), for the blur.
    property Item blurSource
    // Distance from the window's bottom edge (the system's bottom inset is 0 on the desktop).
    readonly property real bottomGap: Math.max(28, 0 + 8)
    // Until the scene graph has started the renderer is not known (Unknown); the blur waits
    // for it, so it is never read under the software renderer and never holds up the first
    // frame.
    readonly property bool blurs: GraphicsInfo.api !== GraphicsInfo.Software
                                  && GraphicsInfo.api !== GraphicsInfo.Unknown

    signal activated(int index)

    objectName: "tabBar"
    anchors.horizontalCenter: parent.horizontalCenter
    anchors.bottom: parent.bottom
    anchors.bottomMargin: root.bottomGap
    width: Math.min(480, parent.width - 40)
    height: 64

    // Loaded by name, so the effects module is read only where it can draw.
    Loader {
        id: blur

        anchors.fill: parent
        active: root.blurs && root.blurSource !== null
        source: root.blurs ? "TabBarBlur.qml" : ""
        onLoaded: {
            blur.item.blurSource = root.blurSource;
            blur.item.area = Qt.binding(() => Qt.rect(root.x, root.y, root.width, root.height));
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Theme.glass
        border.width: 1
        border.color: Theme.glassEdge
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 6
        spacing: 4

        TabBarButton {
            objectName: "tabConnection"
            iconName: "power"
            text: qsTranslate("shell", "Connection")
            selected: root.currentIndex === 0
            onClicked: root.activated(0)
        }

        TabBarButton {
            objectName: "tabServers"
            iconName: "globe"
            text: qsTranslate("shell", "Servers")
            selected: root.currentIndex === 1
            onClicked: root.activated(1)
        }

        TabBarButton {
            objectName: "tabSettings"
            iconName: "gear"
            text: qsTranslate("shell", "Settings")
            selected: root.currentIndex === 2
            onClicked: root.activated(2)
        }
    }
}
