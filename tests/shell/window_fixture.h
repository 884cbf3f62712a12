#pragma once
// The real window for the shell tests: the root (VPN service, application state, the QML
// root) in a view of a chosen size, over the process-wide store in a temporary folder and
// the stand-in core. Screens are found by objectName and driven with QTest input on the
// window, the way a user drives them.

#include "app.h"
#include "core_fixture.h"
#include "http_test_server.h"
#include "l10n/l10n.h"
#include "service_fixture.h"
#include "services/vpn_service.h"
#include "state/app_state.h"
#include "state/gui/app_state_view.h"
#include "state_fixture.h"
#include "storage/kv_store.h"
#include "theme/visual_system.h"

#include <QAccessible>
#include <QDirIterator>
#include <QMetaObject>
#include <QQmlComponent>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <chrono>
#include <functional>
#include <memory>

namespace WindowFixture {

using TestSupport::await;

// Every item whose objectName is `name`, depth first, in the window's item tree.
inline void collect(QQuickItem* item, const QString& name, QList<QQuickItem*>& out) {
    if (item->objectName() == name) {
        out << item;
    }
    for (QQuickItem* child : item->childItems()) {
        collect(child, name, out);
    }
}

class Window {
public:
    // The tunnel runs the stand-in core, installed under `root`.
    explicit Window(const QString& root) {
        _settings = ServiceFixture::engineSettings(root);
        _settings.trafficInterval = std::chrono::milliseconds(250);
    }
    ~Window() { close(); }

    // Opens the window with `width` × `height` logical pixels (a fractional width is given
    // to the root item, as a scaled screen would).
    void open(qreal width, qreal height = 760) {
        static const bool fontsLoaded = [] {
            VisualSystem::loadFonts();
            return true;
        }();
        Q_UNUSED(fontsLoaded);
        _view = std::make_unique<QQuickView>();
        _view->setResizeMode(QQuickView::SizeViewToRootObject);
        _app = std::make_unique<App>(*_view, _settings);
        if (refreshInterval.count() > 0) {
            _app->setRefreshInterval(refreshInterval);
        }
        if (_beforeStart) {
            _beforeStart(*_app);
        }
        _app->start();
        if (_view->status() != QQuickView::Ready) {
            for (const QQmlError& error : _view->errors()) {
                qWarning("%s", qPrintable(error.toString()));
            }
            if (qEnvironmentVariableIsSet("TEKO_QML_DIAGNOSE")) {
                QDirIterator files(QStringLiteral(":/Teko/qml"), {QStringLiteral("*.qml")},
                                   QDir::Files, QDirIterator::Subdirectories);
                while (files.hasNext()) {
                    const QString file = files.next();
                    QQmlComponent component(_view->engine(), QUrl(QStringLiteral("qrc") + file));
                    for (const QQmlError& error : component.errors()) {
                        qWarning("%s", qPrintable(error.toString()));
                    }
                }
            }
            qFatal("the root interface did not load");
        }
        resize(width, height);
        _view->show();
        if (!QTest::qWaitForWindowExposed(_view.get())) {
            qFatal("window not exposed");
        }
        QTest::qWait(50);
    }

    void resize(qreal width, qreal height = 760) {
        QQuickItem* root = _view->rootObject();
        root->setSize(QSizeF(width, height));
        _view->resize(int(std::ceil(width)), int(std::ceil(height)));
        QCoreApplication::processEvents();
    }

    void close() {
        _app.reset();
        _view.reset();
    }

    // Runs on the root of every later open(), just before it starts (to give it an update
    // controller's settings, say).
    void setBeforeStart(std::function<void(App&)> beforeStart) {
        _beforeStart = std::move(beforeStart);
    }

    bool isOpen() const { return _app != nullptr; }
    // When set before open(): the period of the root's refresh of due subscriptions.
    std::chrono::milliseconds refreshInterval{0};
    App& app() { return *_app; }
    AppState& state() { return _app->state(); }
    QQuickView& view() { return *_view; }

    // The one visible item named `name` (fails the test run when there is none or several).
    QQuickItem* find(const QString& name) const {
        QList<QQuickItem*> found;
        collect(_view->contentItem(), name, found);
        QList<QQuickItem*> shown;
        for (QQuickItem* item : found) {
            if (item->isVisible()) {
                shown << item;
            }
        }
        return shown.size() == 1 ? shown.first() : nullptr;
    }
    // Any item named `name`, shown or not; nullptr when none.
    QQuickItem* findAny(const QString& name) const {
        QList<QQuickItem*> found;
        collect(_view->contentItem(), name, found);
        return found.isEmpty() ? nullptr : found.first();
    }
    bool isShown(const QString& name) const { return find(name) != nullptr; }
    // How many items exist (shown or not) whose objectName starts with `prefix`.
    int countNamed(const QString& prefix) const {
        int count = 0;
        const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            count += item->objectName().startsWith(prefix);
            for (QQuickItem* child : item->childItems()) {
                walk(child);
            }
        };
        walk(_view->contentItem());
        return count;
    }

    // A left click in the middle of the visible item named `name`; false when it is not shown.
    // Layouts place new items at the next polish: until then an item just shown may still lie
    // under another one, and the click would land there.
    bool click(const QString& name, Qt::MouseButton button = Qt::LeftButton) {
        if (!QQuickTest::qWaitForPolish(_view.get())) {
            qWarning("the window's layouts did not settle before clicking %s", qPrintable(name));
        }
        QQuickItem* item = find(name);
        if (!item) {
            return false;
        }
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(_view.get(), button, {}, centre.toPoint());
        return true;
    }
    // A click with `button` in the window's middle (a back button press anywhere).
    void clickWindow(Qt::MouseButton button) {
        QTest::mouseClick(_view.get(), button, {}, QPoint(_view->width() / 2, _view->height() / 3));
    }
    void key(Qt::Key key) { QTest::keyClick(_view.get(), key); }
    // Types `text` (ASCII) into whatever has the keyboard focus.
    void type(const QString& text) {
        for (const QChar c : text) {
            QTest::keyClick(_view.get(), c.toLatin1());
        }
    }

    QString text(const QString& name) const {
        QQuickItem* item = find(name);
        return item ? item->property("text").toString()
                    : QStringLiteral("<%1 not shown>").arg(name);
    }
    // What a screen reader hears for the visible item named `name`.
    QString accessibleName(const QString& name) const {
        QAccessibleInterface* face = accessible(name);
        return face ? face->text(QAccessible::Name) : QString();
    }
    QAccessible::Role accessibleRole(const QString& name) const {
        QAccessibleInterface* face = accessible(name);
        return face ? face->role() : QAccessible::NoRole;
    }
    bool accessibleSelected(const QString& name) const {
        QAccessibleInterface* face = accessible(name);
        return face && face->state().selected;
    }
    QAccessibleInterface* accessible(const QString& name) const {
        QQuickItem* item = find(name);
        return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    }
    // The name of the item `child` inside the visible item `name` (a component's own control).
    QString accessibleNameIn(const QString& name, const QString& child) const {
        QQuickItem* item = find(name);
        if (!item) {
            return {};
        }
        QList<QQuickItem*> found;
        collect(item, child, found);
        QAccessibleInterface* face =
            found.isEmpty() ? nullptr : QAccessible::queryAccessibleInterface(found.first());
        return face ? face->text(QAccessible::Name) : QString();
    }

    // Imports share links into the store (set-up, not what a test checks).
    void addServers(const QStringList& links) {
        for (const QString& link : links) {
            const ImportResult result = await(state().importKey(link));
            if (!result.ok) {
                qFatal("import failed: %s", qPrintable(result.message));
            }
        }
    }

private:
    XrayEngineSettings _settings;
    std::unique_ptr<QQuickView> _view;
    std::unique_ptr<App> _app;
    std::function<void(App&)> _beforeStart;
};

// Counts the latency probes that start: each run marks the servers as being measured.
class ProbeCounter {
public:
    ProbeCounter(AppState& state, QString profileId) : _state(state), _id(std::move(profileId)) {
        _connection =
            QObject::connect(&state.latency(), &LatencyProbing::changed, &state.latency(), [this] {
                const bool probing = _state.isProbing(_id);
                if (probing && !_probing) {
                    ++_runs;
                }
                _probing = probing;
            });
    }
    ~ProbeCounter() { QObject::disconnect(_connection); }
    int runs() const { return _runs; }

private:
    AppState& _state;
    QString _id;
    bool _probing = false;
    int _runs = 0;
    QMetaObject::Connection _connection;
};

// Clears what the earlier test stored, and starts each test in English.
inline void resetStore() {
    StateFixture::clearStore();
    L10n::instance().setLanguage(AppLanguage::en);
}

// Once before the first window of a test that connects the stand-in core: the store in
// `dir`, the geo mirrors kept local and the connectivity check answered 204 by `check`.
inline void prepareCoreEnvironment(const QTemporaryDir& dir, HttpTestServer& check) {
    qputenv("TEKO_DATA_DIR", dir.filePath(QStringLiteral("data")).toLocal8Bit());
    KvStore::init();
    CoreFixture::keepGeoMirrorsLocal();
    HttpTestServer::Response noContent;
    noContent.status = 204;
    check.route("/generate_204", noContent);
    qputenv("TEKO_CONNECTIVITY_CHECK", check.url(QStringLiteral("/generate_204")).toUtf8());
}

} // namespace WindowFixture
