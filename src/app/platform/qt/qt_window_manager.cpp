/*
 * Keeps one QQuickView, built by whichever call needs it first and dropped by destroy().
 * waitUntilReadyToShow() holds back the options and the caller's callback until the view has
 * loaded its root, then applies the options and runs the callback; showing is left to the caller.
 * A close event goes to the stored handler while closing is prevented, and otherwise takes Qt's
 * usual path.
 */
#include "platform/qt/qt_window_manager.h"

#include <QGuiApplication>
#include <QScreen>

bool HostQuickView::event(QEvent* event) {
    if (event->type() == QEvent::Close && preventClose) {
        // Ignoring the event keeps the window open, even when no handler is set; returning true
        // stops Qt from handling the close as well.
        event->ignore();
        if (onCloseRequested) {
            onCloseRequested();
        }
        return true;
    }
    return QQuickView::event(event);
}

QtWindowManager::~QtWindowManager() = default;

void QtWindowManager::ensureInitialized() {
    if (!_view) {
        _view = std::make_unique<HostQuickView>(_engine);
        _view->setResizeMode(QQuickView::SizeRootObjectToView);
    }
}

void QtWindowManager::waitUntilReadyToShow(const WindowOptions& options,
                                           std::function<void()> ready) {
    ensureInitialized();
    auto run = [this, options, ready = std::move(ready)] {
        apply(options);
        if (ready) {
            ready();
        }
    };
    if (_view->status() == QQuickView::Ready) {
        run();
        return;
    }
    // Ready means the root view has been loaded into the window, so the first frame that is
    // shown already holds the interface.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(_view.get(), &QQuickView::statusChanged, _view.get(),
                                   [this, connection, run](QQuickView::Status status) {
                                       // Loading and Error also arrive here; the connection stays,
                                       // so a later successful load still runs the callback.
                                       if (status != QQuickView::Ready) {
                                           return;
                                       }
                                       // Disconnected first, so loading another source later does
                                       // not apply the options again.
                                       QObject::disconnect(*connection);
                                       run();
                                   });
}

void QtWindowManager::apply(const WindowOptions& options) {
    // A normal title bar with its buttons, and out of full screen / maximised / minimised.
    _view->setFlags((_view->flags() & ~Qt::FramelessWindowHint) | Qt::Window | Qt::WindowTitleHint |
                    Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                    Qt::WindowCloseButtonHint);
    if (_view->windowStates() &
        (Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized)) {
        _view->setWindowStates(Qt::WindowNoState);
    }
    _view->resize(options.size);
    if (options.center) {
        if (QScreen* screen =
                _view->screen() ? _view->screen() : QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            // In a 1920x1080 area at the origin the centre is (959, 539), so a 420x760 window goes
            // to (749, 159).
            _view->setPosition(area.center() -
                               QPoint(options.size.width() / 2, options.size.height() / 2));
        }
    }
    _view->setMinimumSize(options.minimumSize);
    _view->setTitle(options.title);
}

void QtWindowManager::show() {
    ensureInitialized();
    _view->show();
}

void QtWindowManager::focus() {
    ensureInitialized();
    _view->raise();
    _view->requestActivate();
}

void QtWindowManager::hide() {
    if (_view) {
        _view->hide();
    }
}

void QtWindowManager::destroy() {
    // Also drops a pending ready callback, as its connection is tied to the view. A later show()
    // would build a new view without the close settings.
    _view.reset();
}

bool QtWindowManager::isVisible() const {
    return _view && _view->isVisible();
}

void QtWindowManager::setPreventClose(bool prevent) {
    ensureInitialized();
    _view->preventClose = prevent;
}

void QtWindowManager::setCloseHandler(std::function<void()> handler) {
    ensureInitialized();
    _view->onCloseRequested = std::move(handler);
}
