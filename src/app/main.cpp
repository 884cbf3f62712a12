#include "main.h"

#include "app.h"
#include "config/build_settings.h"
#include "entry_steps.h"
#include "platform/paths.h"
#include "platform/qt/qt_window_manager.h"
#ifndef Q_OS_WIN
#include "platform/qt/single_instance_linux.h"
#endif
#include "theme/visual_system.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTimer>

#include <cstdio>

namespace {

#ifndef Q_OS_WIN
SingleInstance::Claim claimInstance() {
    SingleInstance::Options options;
    // A data folder of its own (TEKO_DATA_DIR) makes a program of its own: its socket's name
    // carries the folder, so it neither hands links to nor takes them from another folder's.
    const QString dataDir = qEnvironmentVariable("TEKO_DATA_DIR");
    if (!dataDir.isEmpty()) {
        const QByteArray digest = QCryptographicHash::hash(QDir(dataDir).absolutePath().toUtf8(),
                                                           QCryptographicHash::Sha256)
                                      .toHex()
                                      .left(16);
        QString path = SingleInstance::defaultSocketPath();
        path.chop(int(qstrlen(".socket")));
        options.socketPath =
            path + QLatin1Char('-') + QString::fromLatin1(digest) + QStringLiteral(".socket");
    }
    return SingleInstance::claimOrHandOver(QCoreApplication::arguments(), options);
}
#endif

} // namespace

int tekoAppMain(int argc, char** argv) {
    // 1. Platform bindings.
    Paths::applyIdentity();
    QApplication app(argc, argv);
    EntrySteps::nameApplication();
    // The bundled fonts, with Cyrillic titles falling back to Inter (theme/visual_system):
    // read on a thread of their own while the single-instance claim and the store are
    // prepared (font files and the font configuration, a few milliseconds).
    std::future<void> fonts = VisualSystem::startLoadingFonts();
    // So is the settings store (1,000 servers: ~1.5 ms), beside the engine and the claim.
    std::future<void> store = EntrySteps::startReadingStore();
    // The interface's engine, made before the window: its loader thread reads the root's and
    // the first window's shell's files while the claim, the store and the state are prepared.
    const WindowOptions options{QSize(420, 760), QSize(360, 600), true,
                                QString::fromLatin1(BuildSettings::appTitle)};
    QQmlEngine engine;
    App::ReadAhead readAhead = App::readInterfaceAhead(engine, options.size.width());

#ifndef Q_OS_WIN
    // One program per user session (per data folder): a later start hands its link to the
    // running one and leaves. On Windows the host process does this before Qt starts.
    SingleInstance::Claim instance = claimInstance();
    if (instance.outcome == SingleInstance::Outcome::handedOver) {
        return 0;
    }
    if (instance.outcome == SingleInstance::Outcome::failed) {
        std::fprintf(stderr, "teko_vpn: %s\n", qPrintable(instance.error));
        return 1;
    }
#endif

    // 2. Font licences, 3. the settings store, 4. the language, 5. TV detection.
    EntrySteps::readSettings(&store);

    // The bundled fonts are in the database before the window that draws with them exists:
    // a window sees each font added as a change of the fonts, and would lay out all its texts
    // again in its first frame.
    VisualSystem::finishLoadingFonts(fonts);

    // 6. The window, prepared once it can be shown.
    QtWindowManager windows(&engine);
    windows.ensureInitialized();
    windows.waitUntilReadyToShow(options, [&windows] {
        windows.show();
        windows.focus();
    });
    if (qEnvironmentVariableIsSet("TEKO_QUIT_AFTER_SHOW")) {
        // Diagnostics for headless checks of the start-up: once the first frame is drawn,
        // report the window and leave (start-up is timed to this point). Connected before
        // the root exists, so this runs before anything else that waits for that frame.
        QQuickView* view = windows.view();
        QObject::connect(
            view, &QQuickWindow::frameSwapped, qApp,
            [view] {
                std::printf("window %dx%d min %dx%d title \"%s\" visible %d\n", view->width(),
                            view->height(), view->minimumWidth(), view->minimumHeight(),
                            qPrintable(view->title()), int(view->isVisible()));
                std::fflush(stdout);
                QCoreApplication::quit();
            },
            Qt::SingleShotConnection);
    }

    // 7. Close requests go to the tray logic (set with the root below).
    windows.setPreventClose(true);

    // 8. The two error hooks.
    EntrySteps::installErrorHooks(windows.view()->engine());

    // 9. The root view; it is disposed before the window it draws into.
    int code = 0;
    {
        App root(*windows.view());
        // The root holds what it reads ahead itself (the same files) until it is built.
        readAhead.clear();
        App::Desktop desktop;
        desktop.window = &windows;
        desktop.arguments = QCoreApplication::arguments();
        desktop.quit = [&windows] {
            windows.hide();
            QCoreApplication::quit();
        };
#ifndef Q_OS_WIN
        if (instance.server) {
            SingleInstanceServer* server = instance.server.get();
            desktop.handOver = [server](std::function<void(const QString&)> receiver) {
                server->setActivationHandler(std::move(receiver));
            };
        }
#endif
        root.setDesktop(std::move(desktop));
        windows.setCloseHandler([&root] { root.onWindowClose(); });
        root.start();
        code = QApplication::exec();
    }
    windows.destroy();
    return code;
}
