// The scopes the screens find their controllers through, from QML: the lookup from a child,
// from the contents of an open popup declared under the scope (shown on the window's
// overlay), bindings that follow the scope's value, and the loud failure, naming the
// caller, when no scope is above.
#include "gui_state_fixture.h"

#include "state/gui/account_scope.h"
#include "state/gui/app_state_scope.h"
#include "state/gui/update_scope.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

using namespace GuiStateFixture;

namespace {

// Every probe answers what its lookup gave, or the message of the error it raised.
const QByteArray probeType = R"(
import QtQuick
import Teko
Item {
    property string lookup: "app"
    property var found: null
    property string error: ""
    property bool done: false
    function look() {
        try {
            if (lookup === "app") found = AppStateScope.appState
            else if (lookup === "account") found = AccountScope.account
            else found = UpdateScope.maybeController
        } catch (e) {
            error = e.message
        }
        done = true
    }
}
)";

} // namespace

// Loads small QML documents and asks the probes inside them what each scope lookup gave. The probe
// type is written once into a temporary folder, and each test's document goes beside it, so the
// name Probe resolves there. Every test gets an engine of its own and destroys its objects before
// that engine goes. A probe looks when told to, not at load, so a test can change the scope or the
// lookup first. It catches the error a lookup raises, which lets a test read the message as a
// property.
class TestScopes : public QObject {
    Q_OBJECT
    Harness _harness;
    // Objects from create() belong to this engine's QML context, so they must be gone before
    // cleanup() resets it. The tests keep them in local variables, which end before cleanup()
    // runs.
    std::unique_ptr<QQmlEngine> _engine;
    QTemporaryDir _qmlDir;

    // A QML file beside the probe type, so both can be loaded by name.
    QUrl writeQml(const QString& name, const QByteArray& text) {
        QFile file(_qmlDir.filePath(name));
        // write() answers the number of bytes taken, or -1, so the comparison also catches a
        // partial write. The run stops here because without its document a test would fail further
        // on for a misleading reason.
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
            qFatal("cannot write %s", qPrintable(name));
        }
        // The file is closed, and its buffer flushed, when it goes out of scope on return, so the
        // caller loads the complete text.
        return QUrl::fromLocalFile(file.fileName());
    }

    // Loads a local file, which is ready as soon as the component is built, so create() can follow
    // at once. A QML error gives null with the reasons as a warning. The caller owns the object
    // and must check it.
    std::unique_ptr<QObject> create(const QString& name, const QByteArray& text) {
        QQmlComponent component(_engine.get(), writeQml(name, text));
        std::unique_ptr<QObject> object(component.create());
        if (!object) {
            qWarning().noquote() << component.errorString();
        }
        return object;
    }

    // Searches the tree of QObject parents, not of visual ones, at any depth. Null when nothing
    // carries the name.
    static QObject* probe(QObject* root, const QString& name) {
        return root->findChild<QObject*>(name);
    }

    // The call is direct, since both sides live on the same thread, so the probe's properties can
    // be read right after it.
    static void look(QObject* probe) { QMetaObject::invokeMethod(probe, "look"); }

private slots:
    void initTestCase() {
        _harness.start({});
        writeQml(QStringLiteral("Probe.qml"), probeType);
    }

    void init() {
        _engine = std::make_unique<QQmlEngine>();
        // Lets "import Teko" find its module among the application's resources.
        _engine->addImportPath(QStringLiteral("qrc:/"));
    }

    void cleanup() { _engine.reset(); }

    // UpdateScope has no row here: its maybeController answers null when the scope is missing,
    // which the next test covers.
    void missingScopeFailsLoudly_data() {
        QTest::addColumn<QString>("lookup");
        QTest::addColumn<QString>("scope");
        QTest::newRow("AppStateScope.appState") << "app"
                                                << "AppStateScope";
        QTest::newRow("AccountScope.account") << "account"
                                              << "AccountScope";
    }
    void missingScopeFailsLoudly() {
        QFETCH(QString, lookup);
        QFETCH(QString, scope);
        std::unique_ptr<QObject> root = create(QStringLiteral("Lonely.qml"), R"(
import QtQuick
Item {
    Probe { objectName: "probe" }
}
)");
        QVERIFY(root);
        QObject* p = probe(root.get(), QStringLiteral("probe"));
        p->setProperty("lookup", lookup);
        // Must be announced before the look. It also demands the warning: the test fails if the
        // message never comes.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(scope + QStringLiteral(" not found above Probe")));
        look(p);
        QVERIFY(p->property("done").toBool());
        const QString error = p->property("error").toString();
        // The caller is named by type, object name and document, for example: AppStateScope not
        // found above Probe "probe" in Lonely.qml.
        QVERIFY2(error.contains(scope +
                                QStringLiteral(" not found above Probe \"probe\" in Lonely.qml")),
                 qPrintable(error));
        // The error skips the assignment, so the property keeps its initial null. A null in a QML
        // var can reach C++ in several forms, and each is accepted.
        QVERIFY(p->property("found").isNull() || !p->property("found").isValid() ||
                p->property("found").value<QObject*>() == nullptr);
    }

    void missingUpdateScopeYieldsNothing() {
        // Set before the document is loaded, so a warning at load fails the test as much as one
        // from the lookup.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        std::unique_ptr<QObject> root = create(QStringLiteral("NoUpdates.qml"), R"(
import QtQuick
Item {
    Probe { objectName: "probe"; lookup: "update" }
}
)");
        QVERIFY(root);
        QObject* p = probe(root.get(), QStringLiteral("probe"));
        look(p);
        QVERIFY(p->property("done").toBool());
        QCOMPARE(p->property("error").toString(), QString());
        QCOMPARE(p->property("found").value<QObject*>(), nullptr);
    }

    void scopesReachChildrenAndOpenPopups() {
        std::unique_ptr<QObject> root = create(QStringLiteral("Scoped.qml"), R"(
import QtQuick
import QtQuick.Controls
import Teko
AppStateScope {
    id: root
    width: 400; height: 400
    property alias popup: popup
    AccountScope {
        objectName: "accountScope"
        anchors.fill: parent
        UpdateScope {
            objectName: "updateScope"
            anchors.fill: parent
            Item {
                Probe { objectName: "child" }
                Probe { objectName: "childAccount"; lookup: "account" }
            }
            Popup {
                id: popup
                Column {
                    Probe { objectName: "inPopup" }
                    Probe { objectName: "updateInPopup"; lookup: "update" }
                }
            }
        }
    }
}
)");
        QVERIFY(root);
        auto* scope = qobject_cast<AppStateScope*>(root.get());
        QVERIFY(scope);
        // Declared after the root, so it is destroyed first. setParentItem() gives the scope a
        // visual parent and leaves ownership with the unique_ptr.
        QQuickWindow window;
        scope->setParentItem(window.contentItem());
        window.resize(400, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QObject* child = probe(root.get(), QStringLiteral("child"));
        look(child);
        // The scope is there but holds no state yet, so the answer is null. The probe never clears
        // its error, so the empty error checked after the second look speaks for this one too.
        QCOMPARE(child->property("found").value<QObject*>(), nullptr);
        scope->setAppState(&_harness.view());
        look(child);
        QCOMPARE(child->property("error").toString(), QString());
        QCOMPARE(child->property("found").value<QObject*>(), &_harness.view());

        // The popup's contents sit on the window's overlay while it is open.
        QObject* popup = root->property("popup").value<QObject*>();
        QMetaObject::invokeMethod(popup, "open");
        // A popup may run an enter transition, so it counts as opened some time after open().
        QTRY_VERIFY(popup->property("opened").toBool());
        QObject* inPopup = probe(root.get(), QStringLiteral("inPopup"));
        QVERIFY(inPopup);
        auto* popupItem = qobject_cast<QQuickItem*>(inPopup);
        QVERIFY(popupItem->window() == &window);
        // Proves the case is the hard one: the probe is in the same window, yet walking up its
        // visual parents would not meet the scope.
        QVERIFY(!scope->isAncestorOf(popupItem));
        look(inPopup);
        QCOMPARE(inPopup->property("error").toString(), QString());
        QCOMPARE(inPopup->property("found").value<QObject*>(), &_harness.view());

        auto* updates = root->findChild<UpdateScope*>(QStringLiteral("updateScope"));
        QObject* updateInPopup = probe(root.get(), QStringLiteral("updateInPopup"));
        look(updateInPopup);
        QCOMPARE(updateInPopup->property("found").value<QObject*>(), nullptr);
        QObject controller;
        updates->setController(&controller);
        look(updateInPopup);
        QCOMPARE(updateInPopup->property("found").value<QObject*>(), &controller);

        auto* accounts = root->findChild<AccountScope*>(QStringLiteral("accountScope"));
        QObject* childAccount = probe(root.get(), QStringLiteral("childAccount"));
        look(childAccount);
        QCOMPARE(childAccount->property("error").toString(), QString());
        QCOMPARE(childAccount->property("found").value<QObject*>(), nullptr);
        QObject account;
        accounts->setAccount(&account);
        look(childAccount);
        QCOMPARE(childAccount->property("found").value<QObject*>(), &account);
        // The controller and the account are locals destroyed before the root, so the scopes let
        // go of them first.
        updates->setController(nullptr);
        accounts->setAccount(nullptr);
    }

    void bindingsFollowTheScope() {
        std::unique_ptr<QObject> root = create(QStringLiteral("Bound.qml"), R"(
import QtQuick
import Teko
AppStateScope {
    Item {
        objectName: "reader"
        property var view: AppStateScope.appState
        property int power: AppStateScope.appState ? AppStateScope.appState.powerState : -1
    }
}
)");
        QVERIFY(root);
        QObject* reader = root->findChild<QObject*>(QStringLiteral("reader"));
        // The binding was evaluated at creation, when the scope had no state, and took its -1
        // branch.
        QCOMPARE(reader->property("power").toInt(), -1);
        // Nothing calls the reader here: its bindings must run again by themselves when the
        // scope's value changes.
        qobject_cast<AppStateScope*>(root.get())->setAppState(&_harness.view());
        QCOMPARE(reader->property("view").value<QObject*>(), &_harness.view());
        QCOMPARE(reader->property("power").toInt(), int(PowerState::Empty));
    }

    void powerStateEnumInQml() {
        std::unique_ptr<QObject> root = create(QStringLiteral("Enum.qml"), R"(
import QtQuick
import Teko
QtObject {
    property var values: [PowerState.Off, PowerState.Connecting, PowerState.On, PowerState.Empty]
}
)");
        QVERIFY(root);
        const QVariantList values = root->property("values").toList();
        // Guards the at() calls below against a value that did not convert to a list.
        QCOMPARE(values.size(), 4);
        QCOMPARE(values.at(0).toInt(), int(PowerState::Off));
        QCOMPARE(values.at(1).toInt(), int(PowerState::Connecting));
        QCOMPARE(values.at(2).toInt(), int(PowerState::On));
        QCOMPARE(values.at(3).toInt(), int(PowerState::Empty));
    }
};

// The window and popup need a GUI application, which this main creates.
QTEST_MAIN(TestScopes)
#include "tst_scopes.moc"
