// Not bound: its components are instantiated by loaders and navigators, which 6.4 refuses
// for bound components.
import QtQuick
import Teko

// One key of the account: its name or place, the place and end date below, the country's
// chip, and "Renew" unless it is an ad key.
AppRow {
    id: root

    // A key as AccountController.keyMap gives it.
    required property var key

    readonly property string placeName: root.key.location.length > 0
        ? root.key.location
        : qsTranslate("account", "Key %1").arg(root.key.id)
    readonly property bool named: root.key.name.length > 0
    readonly property string expiryText: root.key.expiryAt ? Format.until(root.key.expiryAt, UiLanguage.locale) : ""

    objectName: "accountKey" + root.key.id
    Accessible.role: Accessible.StaticText
    title: root.named ? root.key.name : root.placeName
    subtitle: {
        const parts = [];
        if (root.named)
            parts.push(root.placeName);
        if (root.expiryText.length > 0)
            parts.push(root.named ? root.expiryText.charAt(0).toLocaleLowerCase() + root.expiryText.slice(1) : root.expiryText);
        return parts.join(" · ");
    }
    subtitleColor: !root.key.active || (root.key.expiryAt && Format.expiresSoon(root.key.expiryAt))
        ? Theme.dangerText : Theme.textMuted
    leading: Component {
        CountryChip {
            code: root.key.countryCode
            size: 40
        }
    }
    trailing: Component {
        AppButton {
            objectName: "accountKeyRenew" + root.key.id
            visible: !root.key.isAd
            variant: "plain"
            text: qsTranslate("account", "Renew")
            Accessible.description: root.title
            onClicked: AppRoot.openSheet("purchase", { keyId: root.key.id, renewTitle: root.title })
        }
    }
}
