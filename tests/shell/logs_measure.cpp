// Measures the logs screen of the real window (offscreen, the renderer the environment picks)
// with a full event log (500 entries) and a core error log of 300 lines (its last 200 shown):
// opening it from Settings, scrolling its list a screen per frame to the end, Refresh and
// Copy all. Not a test: it prints figures.
//
//   logs_measure [runs]
//
// Each frame is given as frame_timing.h times it: to the frame, the work and the processor
// time.
#include "window_fixture.h"

#include "frame_timing.h"
#include "http_test_server.h"
#include "utils/logger.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace FrameTiming;
using namespace WindowFixture;

namespace {

// A full event log: the tunnel's own lines and the core's, of the lengths they have.
void fillEventLog() {
    vpnLogBuffer().clear();
    for (int i = 0; i < VpnLogBuffer::capacity; ++i) {
        switch (i % 4) {
        case 0:
            logVpnInfo(QStringLiteral("Connected to Amsterdam %1 (vless, 127.0.0.1:%2)")
                           .arg(i)
                           .arg(20000 + i));
            break;
        case 1:
            logVpnCore(QStringLiteral("2027/01/03 12:00:%1 [Info] [%2] proxy/vless/outbound: "
                                      "tunneling request to tcp:example.net:443 via "
                                      "127.0.0.1:%3")
                           .arg(i % 60, 2, 10, QLatin1Char('0'))
                           .arg(1000000 + i)
                           .arg(20000 + i));
            break;
        case 2:
            logVpnError(QStringLiteral("Latency probe of Frankfurt %1 failed").arg(i),
                        QStringLiteral("connection refused"));
            break;
        default:
            logVpnCore(QStringLiteral("2027/01/03 12:00:%1 [Warning] [%2] app/dns: failed to "
                                      "look up example%3.net")
                           .arg(i % 60, 2, 10, QLatin1Char('0'))
                           .arg(1000000 + i)
                           .arg(i));
        }
    }
}

void writeCoreLog(Window& window) {
    const QString path = window.app().vpn().engine()->errorLogPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qFatal("cannot write %s", qPrintable(path));
    }
    for (int i = 1; i <= 300; ++i) {
        file.write(QStringLiteral("2027/01/03 11:59:%1 [Warning] core: transport/internet: "
                                  "failed to dial 127.0.0.1:%2 > connection refused\n")
                       .arg(i % 60, 2, 10, QLatin1Char('0'))
                       .arg(20000 + i)
                       .toUtf8());
    }
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    ServiceFixture::FixedPortsLock ports;
    QTemporaryDir temp;
    HttpTestServer check;
    prepareCoreEnvironment(temp, check);
    L10n::instance().setLanguage(AppLanguage::en);

    Frames open;
    Frames scroll;
    Frames refresh;
    QList<double> copy;
    int shown = 0;
    for (int run = 0; run < runs; ++run) {
        Window window(temp.path());
        window.open(420, 760);
        writeCoreLog(window);
        fillEventLog();
        QTest::qWait(200);
        QQuickView& view = window.view();

        window.click(QStringLiteral("tabSettings"));
        if (!QTest::qWaitFor([&] { return window.isShown(QStringLiteral("settingsLogsRow")); },
                             5000)) {
            qFatal("no logs row");
        }
        QTest::qWait(100);
        // The screen is built as the row is clicked; the frame after it shows its start.
        open << untilNextFrame(view, [&] { window.click(QStringLiteral("settingsLogsRow")); });
        if (!QTest::qWaitFor([&] { return window.isShown(QStringLiteral("logsList")); }, 5000)) {
            qFatal("the logs did not show");
        }
        QTest::qWait(500); // the page's entrance
        QQuickItem* list = window.find(QStringLiteral("logsList"));
        shown = list->property("count").toInt();

        const double end = list->property("contentHeight").toDouble() - list->height();
        for (double y = 600; y < end + 600; y += 600) {
            scroll << untilNextFrame(
                view, [&] { list->setProperty("contentY", std::min(y, std::max(0.0, end))); });
        }
        list->setProperty("contentY", 0.0);
        QTest::qWait(50);

        refresh << untilNextFrame(view, [&] { window.click(QStringLiteral("logsRefresh")); });
        QTest::qWait(50);
        QElapsedTimer copying;
        copying.start();
        window.click(QStringLiteral("logsCopyAll"));
        copy << double(copying.nsecsElapsed()) / 1e6;
        if (QGuiApplication::clipboard()->text().count(QLatin1Char('\n')) < shown - 1) {
            qFatal("Copy all did not copy the %d lines", shown);
        }
        window.close();
    }
    std::printf("%d lines listed (the event log's %d, then the core log's last 200)\n", shown,
                VpnLogBuffer::capacity);
    open.print("logs opened from Settings (the frame after the click)");
    scroll.print("scrolling a screen per frame");
    refresh.print("Refresh");
    std::printf("Copy all: median %.1f ms, max %.1f ms\n", median(copy), maximum(copy));
    return 0;
}
