pragma ComponentBehavior: Bound
import QtQuick
import Teko

// The pill button. Disabled (enabled: false) it is drawn at half opacity and does nothing;
// busy, a spinner replaces the icon and it does nothing at full opacity.
FocusScope {
    id: root

    property string text
    // primary, secondary, outline, plain, danger
    property string variant: "primary"
    // md, lg
    property string size: "md"
    property string iconName
    property bool fullWidth: false
    property bool busy: false
    property string tooltip
    property bool glow: false

    signal clicked()

    readonly property bool _iconOnly: root.text.length === 0
    readonly property bool _large: root.size === "lg"
    readonly property real _height: root._large ? 52 : 44
    readonly property bool _bare: root.variant === "plain" || root.variant === "danger"
    readonly property real _padding: root._bare ? 4 : (root._large ? 28 : 16)
    readonly property color _ink: {
        switch (root.variant) {
        case "primary": return "#FFFFFF"
        case "plain": return Theme.accentText
        case "danger": return Theme.dangerText
        case "outline": return root._iconOnly ? Theme.textSecondary : Theme.text
        default: return Theme.text
        }
    }
    readonly property color _fill: {
        switch (root.variant) {
        case "primary": return Theme.accent
        case "secondary": return Theme.surfaceAlt
        case "outline": return Theme.surface
        default: return "transparent"
        }
    }

    implicitHeight: root._height
    // The press area inside is what assistive technology sees: a name or description set on
    // the button (Accessible.name / Accessible.description) is passed on to it.
    Accessible.ignored: true
    readonly property real _iconSpace: root.busy || root.iconName.length > 0 ? (root._large ? 20 : 18) + 8 : 0
    // From the label's own width, not the row's, so that eliding cannot feed back into it.
    implicitWidth: root._iconOnly ? root._height : root._iconSpace + label.implicitWidth + 2 * root._padding
    width: root.fullWidth && root.parent ? root.parent.width : implicitWidth
    opacity: root.enabled ? 1 : 0.5
    scale: control.pressed ? 0.97 : 1
    Behavior on scale {
        enabled: !Theme.reducedMotion
        NumberAnimation { duration: 120; easing.type: Easing.Linear }
    }

    SoftShadow {
        target: control
        visible: root.glow && root.enabled && !root.busy
        color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.3)
        offsetY: 10
        blur: 25
        spread: -5
        cornerRadius: height / 2
    }

    PressArea {
        id: control
        objectName: "buttonControl"
        anchors.fill: parent
        focus: true
        enabled: !root.busy
        onClicked: root.clicked()

        Accessible.role: Accessible.Button
        Accessible.name: root.Accessible.name.length > 0 ? root.Accessible.name
                                                         : (root._iconOnly ? root.tooltip : root.text)
        Accessible.description: root.Accessible.description.length > 0 ? root.Accessible.description
                                                                       : (root._iconOnly ? "" : root.tooltip)

        Rectangle {
            z: -1
            anchors.fill: parent
            radius: height / 2
            color: root._fill
            border.width: root.variant === "outline" ? 1 : 0
            border.color: root._iconOnly ? Theme.border : Theme.borderStrong

            // Hover and press feedback over any fill.
            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: root.variant === "primary" ? "#FFFFFF" : Theme.text
                opacity: !control.enabled ? 0 : (control.pressed ? 0.12 : (control.hovered ? 0.06 : 0))
            }
        }

        // The tooltip (a popup of the controls library) is read and built when first wanted.
        Loader {
            anchors.fill: parent
            active: root.tooltip.length > 0 && control.hovered
            source: "AppToolTip.qml"
            onLoaded: {
                item.text = Qt.binding(() => root.tooltip);
                item.visible = Qt.binding(() => root.tooltip.length > 0 && control.hovered);
            }
        }
    }

    // Drawn over the control; it takes no input, so presses reach the control below.
    Row {
        id: content
        anchors.centerIn: parent
        spacing: 8

        Spinner {
            objectName: "buttonSpinner"
            visible: root.busy
            size: 18
            color: root._ink
            anchors.verticalCenter: parent.verticalCenter
        }
        AppIcon {
            visible: !root.busy && root.iconName.length > 0
            name: root.iconName
            size: root._iconOnly ? 20 : (root._large ? 20 : 18)
            color: root._ink
            anchors.verticalCenter: parent.verticalCenter
        }
        AppText {
            id: label
            visible: !root._iconOnly
            text: root.text
            style: root._large ? "body" : "small"
            lineHeight: 1
            font.weight: Font.DemiBold
            color: root._ink
            elide: Text.ElideRight
            maximumLineCount: 1
            width: Math.max(0, Math.min(implicitWidth, control.width - 2 * root._padding - root._iconSpace))
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    FocusRing {
        target: control
        circle: root._iconOnly
        radius: control.height / 2
    }
}
