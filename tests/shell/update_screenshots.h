#pragma once
// The update states of the screenshot driver: the sheet as the root prompts with it (an
// announced version with notes, a mandatory one), during a download (a known share, then an
// unknown one), while installing and after a failed download; and the settings' version row
// with an update announced. Each state runs in a window of its own over its own stand-in
// update endpoint; nothing is started for real.
#include "update_fixture.h"
#include "window_fixture.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QRandomGenerator>

#include <functional>

namespace UpdateScreenshots {

using Take = std::function<void(WindowFixture::Window& window, const QString& state)>;

inline QByteArray randomBytes(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes) {
        byte = char(QRandomGenerator::global()->bounded(256));
    }
    return bytes;
}

inline void waitFor(const std::function<bool()>& condition, int ms) {
    if (!QTest::qWaitFor(condition, ms)) {
        std::fprintf(stderr, "waited %d ms in vain\n", ms);
    }
}

inline QString notes() {
    return L10n::instance().language() == AppLanguage::ru
               ? QStringLiteral("• Быстрее запускается\n• Новые серверы в Финляндии и Польше\n"
                                "• Исправлено: значок в трее не менял цвет после переподключения")
               : QStringLiteral("• Starts faster\n• New servers in Finland and Poland\n"
                                "• Fixed: the tray icon kept its colour after reconnecting");
}

// One window whose root checks against `updates`; `drive` brings it into the state to take.
inline void shoot(const QString& root, qreal width, qreal height, const QString& state,
                  UpdateFixture::Updates& updates, const Take& take,
                  const std::function<void(WindowFixture::Window&)>& drive) {
    WindowFixture::Window window(root);
    window.setBeforeStart([&updates](App& app) { app.setUpdates(updates.setup(app)); });
    window.open(width, height);
    waitFor([&] { return updates.endpoint.infoRequests() > 0; }, 5000);
    QTest::qWait(300);
    drive(window);
    take(window, state);
    window.close();
}

inline void clickUpdate(WindowFixture::Window& window) {
    waitFor([&] { return window.isShown(QStringLiteral("updatePrimary")); }, 5000);
    window.click(QStringLiteral("updatePrimary"));
}

inline double progressOf(WindowFixture::Window& window) {
    QObject* controller = window.app().updates();
    return controller && controller->property("hasProgress").toBool()
               ? controller->property("progress").toDouble()
               : -1;
}

inline void run(const QString& root, qreal width, qreal height, const Take& take) {
    using UpdateFixture::Info;
    using UpdateFixture::Response;
    using UpdateFixture::Updates;
    const auto nothing = [](WindowFixture::Window&) {};

    {
        Updates updates;
        Info info;
        info.notes = notes();
        updates.endpoint.setInfo(info.json());
        shoot(root, width, height, QStringLiteral("update-available"), updates, take, nothing);
    }
    {
        Updates updates;
        Info info;
        info.mandatory = true;
        info.notes = notes();
        updates.endpoint.setInfo(info.json());
        shoot(root, width, height, QStringLiteral("update-mandatory"), updates, take, nothing);
    }
    {
        // A slow download, taken at about 40 %.
        Updates updates;
        updates.startInstaller = false;
        const QByteArray bytes = randomBytes(600 * 1024);
        Response slow;
        slow.chunkSize = 8192;
        slow.chunkDelayMs = 60;
        Info info;
        info.notes = notes();
        info.url = updates.endpoint.serveFile(QStringLiteral("TekoVPN-Setup.exe"), bytes, slow);
        info.sha256 = UpdateEndpoint::sha256(bytes);
        updates.endpoint.setInfo(info.json());
        shoot(root, width, height, QStringLiteral("update-downloading"), updates, take,
              [](WindowFixture::Window& window) {
                  clickUpdate(window);
                  waitFor([&] { return progressOf(window) >= 0.4; }, 20000);
              });
    }
    {
        // The same without a size: no share can be told.
        Updates updates;
        updates.startInstaller = false;
        const QByteArray bytes = randomBytes(600 * 1024);
        Response slow;
        slow.chunkSize = 8192;
        slow.chunkDelayMs = 60;
        slow.sendContentLength = false;
        Info info;
        info.url = updates.endpoint.serveFile(QStringLiteral("TekoVPN-Setup.exe"), bytes, slow);
        info.sha256 = UpdateEndpoint::sha256(bytes);
        updates.endpoint.setInfo(info.json());
        shoot(root, width, height, QStringLiteral("update-starting"), updates, take,
              [](WindowFixture::Window& window) {
                  clickUpdate(window);
                  QTest::qWait(1500);
              });
    }
    {
        // The tunnel's stop takes its time: the sheet stays on "Installing…".
        Updates updates;
        updates.startInstaller = false;
        updates.stopDelay = std::chrono::seconds(20);
        const QByteArray bytes = randomBytes(64 * 1024);
        Info info;
        info.url = updates.endpoint.serveFile(QStringLiteral("TekoVPN-Setup.exe"), bytes);
        info.sha256 = UpdateEndpoint::sha256(bytes);
        updates.endpoint.setInfo(info.json());
        shoot(root, width, height, QStringLiteral("update-installing"), updates, take,
              [&updates](WindowFixture::Window& window) {
                  clickUpdate(window);
                  waitFor([&] { return updates.events.contains(QStringLiteral("stop")); }, 10000);
              });
    }
    {
        // The file that arrives is not the announced one.
        Updates updates;
        updates.startInstaller = false;
        const QByteArray bytes = randomBytes(64 * 1024);
        Info info;
        info.notes = notes();
        info.url = updates.endpoint.serveFile(QStringLiteral("TekoVPN-Setup.exe"), bytes);
        info.sha256 = UpdateEndpoint::sha256(bytes.left(1000));
        updates.endpoint.setInfo(info.json());
        shoot(root, width, height, QStringLiteral("update-failed"), updates, take,
              [](WindowFixture::Window& window) {
                  clickUpdate(window);
                  waitFor([&] { return window.isShown(QStringLiteral("updateError")); }, 10000);
              });
    }
    {
        // The version row on the settings page, with a version announced and postponed.
        Updates updates;
        KvStore::instance().setString(QString::fromLatin1(UpdateController::dismissedKey),
                                      QStringLiteral("1.6.0"));
        updates.endpoint.setInfo(Info().json());
        shoot(root, width, height, QStringLiteral("update-row"), updates, take,
              [width](WindowFixture::Window& window) {
                  window.click(width >= 900 ? QStringLiteral("navSettings")
                                            : QStringLiteral("tabSettings"));
                  waitFor([&] { return window.isShown(QStringLiteral("settingsScreen")); }, 5000);
                  QTest::qWait(500);
                  // Until the settings page holds the row itself, it is put over the page's
                  // foot, in a list of its own.
                  if (!window.findAny(QStringLiteral("settingsVersionRow"))) {
                      QQuickItem* page = window.find(QStringLiteral("settingsScreen"));
                      QQmlComponent component(window.view().engine());
                      component.setData("import QtQuick\nimport Teko\n"
                                        "AppList { VersionRow {} }",
                                        QUrl(QStringLiteral("qrc:/versionRowShot.qml")));
                      QObject* object =
                          component.beginCreate(window.view().engine()->rootContext());
                      auto* item = qobject_cast<QQuickItem*>(object);
                      if (item && page) {
                          item->setParent(page);
                          item->setParentItem(page);
                          item->setWidth(std::min(page->width() - 40, 600.0));
                          item->setX(20);
                          item->setY(page->height() - 200);
                          item->setZ(10);
                      }
                      component.completeCreate();
                  }
              });
        KvStore::instance().remove(QString::fromLatin1(UpdateController::dismissedKey));
    }
}

} // namespace UpdateScreenshots
