// Not bound: its components are instantiated by loaders and navigators, which 6.4 refuses
// for bound components.
import QtQuick
import Teko

// One plan of the purchase sheet: its name (or its days), the traffic and the saving, the
// price, and a check mark while it is the chosen one.
AppRow {
    id: root

    // A plan as PurchaseFlow.plans gives it.
    required property var plan
    required property int index
    property bool selected: false
    property string priceText

    objectName: "purchasePlan" + root.index
    Accessible.selectable: true
    Accessible.selected: root.selected
    title: root.plan.label.length > 0 ? root.plan.label : qsTranslate("account", "%n day(s)", "", root.plan.days)
    titleColor: root.selected ? Theme.accentText : Theme.text
    subtitle: {
        const parts = [root.plan.totalGB < 1 ? qsTranslate("account", "Unlimited traffic")
                                            : qsTranslate("account", "%1 GB").arg(root.plan.totalGB)];
        if (root.plan.discountPercent > 0)
            parts.push(qsTranslate("account", "save %1%").arg(root.plan.discountPercent));
        return parts.join(" · ");
    }
    activatable: true
    trailing: Component {
        Row {
            spacing: 10

            AppText {
                objectName: "purchasePlanPrice" + root.index
                anchors.verticalCenter: parent.verticalCenter
                style: "body15"
                num: true
                font.weight: Font.Medium
                text: root.priceText
            }

            CheckMark {
                anchors.verticalCenter: parent.verticalCenter
                visible: root.selected
            }
        }
    }
}
