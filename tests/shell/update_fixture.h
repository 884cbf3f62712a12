#pragma once
// The update controller's world for the window: what the stand-in update endpoint announces,
// and the settings and hooks the root gets (the endpoint, a clock in the caller's hand, an
// updates folder of its own, the installer's start, the tunnel's stop and the program's end
// written down).

#include "app.h"
#include "features/update/update_controller.h"
#include "test_support.h"
#include "update_endpoint.h"
#include "utils/json.h"

#include <QCoroTimer>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>

namespace UpdateFixture {

using namespace std::chrono_literals;
using Response = HttpTestServer::Response;

inline QCoro::Task<> stopAfter(App* root, std::chrono::milliseconds delay) {
    if (delay.count() > 0) {
        co_await QCoro::sleepFor(delay);
    }
    co_await root->vpn().stopVpn();
}

struct Info {
    QString latest = QStringLiteral("1.6.0");
    bool available = true;
    bool mandatory = false;
    QString notes;
    // The installer's address, name and digest; no download when the URL is empty.
    QString url;
    QString name = QStringLiteral("TekoVPN-Setup.exe");
    QString sha256;

    QByteArray json() const {
        Json info = Json::object();
        if (!latest.isNull()) {
            info["latest"] = latest;
        }
        info["updateAvailable"] = available;
        info["mandatory"] = mandatory;
        info["notes"] = notes;
        info["releaseUrl"] = "http://127.0.0.1:1/release";
        if (!url.isEmpty()) {
            Json download = Json::object();
            download["url"] = url;
            download["name"] = name;
            download["sha256"] = sha256;
            info["download"] = download;
        }
        return QByteArray::fromStdString(info.dump());
    }
};

// The update controller's world as the window's root gets it: the stand-in endpoint, a clock
// in the test's hand, an updates folder of its own, and the start of the installer, the
// tunnel's stop and the program's end written down.
struct Updates {
    // Whether the installer is really started (else only written down), and how long the
    // tunnel's stop takes before the program ends (the window stays on "Installing…").
    bool startInstaller = true;
    std::chrono::milliseconds stopDelay{0};
    QTemporaryDir dir;
    UpdateEndpoint endpoint;
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
    QList<QUrl> opened;
    QStringList events;
    QList<int> quits;

    QString record() const { return dir.filePath(QStringLiteral("record.txt")); }

    App::Updates setup(App& app) {
        App::Updates updates;
        updates.settings.channel = UpdateChannel::windows;
        updates.settings.apiBase = endpoint.apiBase();
        updates.settings.installPage = QStringLiteral("http://127.0.0.1:1/install");
        updates.settings.updatesFolder = dir.filePath(QStringLiteral("updates"));
        updates.settings.checkTimeout = 3000ms;
        updates.settings.download.response = 2000ms;
        updates.settings.download.inactivity = 1500ms;
        updates.hooks.now = [this] { return now; };
        updates.hooks.openUrl = [this](const QUrl& url) {
            opened << url;
            return true;
        };
        const auto start = UpdateController::Hooks().startDetached;
        updates.hooks.startDetached = [this, start](const QString& program,
                                                    const QStringList& arguments) {
            // An installer needs no mode bits on Windows; here the file is made runnable.
            QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
            events << QStringLiteral("started");
            return startInstaller ? start(program, arguments) : true;
        };
        App* root = &app;
        updates.hooks.stopVpn = [this, root] {
            events << QStringLiteral("stop");
            return stopAfter(root, stopDelay);
        };
        updates.hooks.quit = [this](int code) {
            events << QStringLiteral("quit");
            quits << code;
        };
        return updates;
    }

    // Serves the stand-in installer (a real program) and announces it.
    Info installer(Response response = {}) {
        const QByteArray bytes =
            TestSupport::readAll(TestSupport::helperProgram(QStringLiteral("arg_recorder")));
        if (bytes.isEmpty()) {
            qFatal("the stand-in installer is missing");
        }
        Info info;
        info.url = endpoint.serveFile(QStringLiteral("TekoVPN-Setup.exe"), bytes, response);
        info.sha256 = UpdateEndpoint::sha256(bytes);
        return info;
    }
};

} // namespace UpdateFixture

Q_DECLARE_METATYPE(UpdateFixture::Info)
