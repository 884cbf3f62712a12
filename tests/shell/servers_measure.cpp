// Measures the servers page of the real window with 10,000 servers in 20 subscriptions
// (offscreen, the renderer the environment picks): how long the page takes to show after
// the shell is up, the time from a key typed into the filter to the frame that shows its
// result, the frames while scrolling, and what a refresh of one 1,000-server subscription
// sends to the list (rows, never a reset). Not a test: it prints figures.
//
//   servers_measure [runs]
#include "window_fixture.h"

#include "frame_timing.h"
#include "http_test_server.h"

#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <time.h>

using namespace FrameTiming;
using namespace WindowFixture;

namespace {

constexpr int subscriptionCount = 20;
// 20 subscriptions of 500 give the 10,000 servers that main() insists on before it measures.
// body() spaces the ports of two subscriptions 1,000 apart, so these counts can grow only as far
// as that spacing allows.
constexpr int serversPerSubscription = 500;

// body() picks a city by index modulo 10, so the array must keep ten entries. Amsterdam is entry
// 0, which puts it in the names of 50 servers in a subscription of 500: numbers 1, 11, 21 and so
// on. The filter text typed in main() is chosen to hit them.
const char* const cities[] = {"Amsterdam", "Frankfurt", "Helsinki",  "Stockholm", "Paris",
                              "London",    "Tokyo",     "Singapore", "Istanbul",  "Toronto"};

// Builds the plain text of one subscription, one link per line. A server depends on its
// subscription and index alone, so two calls with overlapping index ranges give identical links
// for the overlap. The refresh at the end of main() relies on this: indices 0 to 999 and then 100
// to 1099 share 900 servers.
QByteArray body(int subscription, int count, int firstIndex = 0) {
    QStringList links;
    for (int i = firstIndex; i < firstIndex + count; ++i) {
        const QString name = QStringLiteral("%1 %2").arg(QLatin1String(cities[i % 10])).arg(i + 1);
        // The modulo keeps ports within 20000 to 59999 whatever the counts. Subscription 19 at
        // index 1099 gives 20000 + 20099 = 40099, listed under the host node19-1099.example.net.
        links << StateFixture::link(
            name, 20000 + (subscription * 1000 + i) % 40000,
            QStringLiteral("node%1-%2.example.net").arg(subscription).arg(i));
    }
    return links.join(QLatin1Char('\n')).toUtf8();
}

// Null when the list does not exist or its model is not an item model; main() stops on that. The
// model belongs to the window of the current run, so the pointer must not be kept for the next
// one.
QAbstractItemModel* listModel(Window& window) {
    QQuickItem* list = window.findAny(QStringLiteral("serverList"));
    return list ? qobject_cast<QAbstractItemModel*>(list->property("model").value<QObject*>())
                : nullptr;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    // Text that is not a number reads as 0 and is raised to 1, so there is at least one run and
    // the medians have a value to work on.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    ServiceFixture::FixedPortsLock ports;
    // The data directory is made inside this one, which is deleted with its contents when main()
    // returns. The windows live within the loop and are gone by then.
    QTemporaryDir temp;
    qputenv("TEKO_DATA_DIR", temp.filePath(QStringLiteral("data")).toLocal8Bit());
    CoreFixture::keepGeoMirrorsLocal();
    KvStore::init();
    L10n::instance().setLanguage(AppLanguage::en);

    HttpTestServer http;
    // Routes /sub0 to /sub19, titled "Provider 1" to "Provider 20". They stay in place for the
    // whole program, and the last run replaces the content of /sub19.
    for (int s = 0; s < subscriptionCount; ++s) {
        const QByteArray path = "/sub" + QByteArray::number(s);
        http.route(path, StateFixture::subscription(body(s, serversPerSubscription),
                                                    "Provider " + QByteArray::number(s + 1)));
    }

    QList<double> open;
    QList<double> cold;
    QList<double> probe;
    // A run adds six frames to keys (five typed characters and the clearing) and 40 to scroll, so
    // the default five runs give 30 and 200 samples. The three lists above get one value per run.
    Frames keys;
    Frames scroll;
    for (int run = 0; run < runs; ++run) {
        StateFixture::clearStore();
        Window window(temp.path());
        window.open(420, 760);
        // A later run imports again only if its window comes up without servers. Imports go in
        // order from 0 to 19, and the refresh below depends on /sub19 being the last of them.
        if (run == 0 || window.state().profiles().isEmpty()) {
            for (int s = 0; s < subscriptionCount; ++s) {
                const ImportResult imported = await(window.state().importSubscription(
                    http.url(QStringLiteral("/sub%1").arg(s)), false));
                if (!imported.ok) {
                    qFatal("import failed: %s", qPrintable(imported.message));
                }
            }
        }
        // Servers lost or merged on import would make the figures incomparable between runs, so
        // anything but the exact number ends the program.
        if (window.state().profiles().size() != subscriptionCount * serversPerSubscription) {
            qFatal("expected %d servers, have %lld", subscriptionCount * serversPerSubscription,
                   qlonglong(window.state().profiles().size()));
        }
        // Lets work left over from starting and importing finish, so that it does not fall into
        // the first timed frame.
        QTest::qWait(200);
        QQuickView& view = window.view();
        if (run == 0) {
            // Any graphics API other than Software is printed as hardware, and so is a missing
            // renderer interface.
            const QSGRendererInterface* renderer = view.rendererInterface();
            std::printf("renderer: %s; update timer: %s\n",
                        renderer && renderer->graphicsApi() == QSGRendererInterface::Software
                            ? "software"
                            : "hardware",
                        qEnvironmentVariableIsSet("QT_QPA_UPDATE_IDLE_TIME")
                            ? qPrintable(qEnvironmentVariable("QT_QPA_UPDATE_IDLE_TIME") + " ms")
                            : "5 ms (default)");
        }

        // The shell is up on the connection page; the servers tab is one click away.
        open << untilNextFrame(view, [&] {
                    // The wait for the first row is part of the timed action, so the figure covers
                    // the click, the building of the page and the frame after it. Each run has a
                    // new window, which makes this the first selection of the tab every time.
                    window.click(QStringLiteral("tabServers"));
                    if (!QTest::qWaitFor(
                            [&] { return window.isShown(QStringLiteral("serverRow0")); }, 5000)) {
                        qFatal("the servers page did not show its rows");
                    }
                }).toFrame;

        // Showing the page measures every server (unreachable here: each fails at once). The
        // figures below are taken once that is over, so that they do not depend on how many
        // results still arrive while they are taken; how long it lasted is printed.
        {
            // The clock starts after the opening frame has been taken, so probing done before that
            // moment is not in the figure.
            QElapsedTimer probing;
            probing.start();
            if (!QTest::qWaitFor([&] { return !window.state().latency().isProbingAny(); },
                                 120000)) {
                qFatal("the servers were still being measured after 2 minutes");
            }
            probe << double(probing.nsecsElapsed()) / 1e6;
        }

        // A second servers page built from nothing beside the first, until its first frame:
        // what the page costs when the shell has not built it ahead.
        {
            // The page already on show lends the second one its context, its visual parent and its
            // size, so both are built under the same conditions.
            QQuickItem* page = window.find(QStringLiteral("serversScreen"));
            QQmlComponent component(
                view.engine(), QUrl(QStringLiteral("qrc:/Teko/qml/servers/ServersScreen.qml")));
            QObject* made = nullptr;
            // Both pages name their rows alike, so the second is recognised by the count growing.
            // With 12 rows before, the wait ends at 18.
            const int rowsBefore = window.countNamed(QStringLiteral("serverRow"));
            cold << untilNextFrame(view, [&] {
                        // Creation is split in two so that the parent and size are set before
                        // completeCreate() finishes the item. Created in one go, the page would be
                        // completed without a size and laid out again afterwards.
                        made = component.beginCreate(qmlContext(page));
                        auto* second = qobject_cast<QQuickItem*>(made);
                        if (!second) {
                            qFatal("the second page was not made: %s",
                                   qPrintable(component.errorString()));
                        }
                        second->setParentItem(page->parentItem());
                        second->setSize(page->size());
                        component.completeCreate();
                        if (!QTest::qWaitFor(
                                [&] {
                                    return window.countNamed(QStringLiteral("serverRow")) >
                                           rowsBefore + 5;
                                },
                                5000)) {
                            qFatal("the second page did not build its rows");
                        }
                    }).toFrame;
            // Deleted outside the timed action, and before the filter is used: the second page
            // carries the same object names, so a lookup by name could otherwise land on it.
            delete made;
            QTest::qWait(50);
        }

        // Typing "ams 1" into the filter, one key at a time, then clearing it.
        window.click(QStringLiteral("serversFilter"));
        QByteArray typed;
        for (const char key : QByteArray("ams 1")) {
            typed += key;
            // The next key is sent only after the frame for this one, so two keys do not share a
            // frame and each sample belongs to one character.
            const Frame frame = untilNextFrame(view, [&] { QTest::keyClick(&view, key); });
            keys << frame;
            if (run == runs - 1) {
                std::printf(
                    "  filter \"%s\": %.1f ms to the frame, %.1f ms work (%.1f ms handling), "
                    "%.1f ms processor, %d shown\n",
                    typed.constData(), frame.toFrame, frame.work, frame.handling, frame.cpu,
                    window.find(QStringLiteral("serverList"))->property("shownCount").toInt());
            }
        }
        // The click alone is timed: the layouts have settled before it.
        if (!QQuickTest::qWaitForPolish(&view)) {
            qFatal("the layouts did not settle");
        }
        // The button is looked up and its centre worked out ahead of the timed action, which
        // leaves the mouse click alone in the measurement.
        QQuickItem* clear = window.find(QStringLiteral("serversFilterClear"));
        if (!clear) {
            qFatal("no clear button");
        }
        const QPoint clearAt =
            clear->mapToScene(QPointF(clear->width() / 2, clear->height() / 2)).toPoint();
        const Frame cleared =
            untilNextFrame(view, [&] { QTest::mouseClick(&view, Qt::LeftButton, {}, clearAt); });
        keys << cleared;
        if (run == runs - 1) {
            std::printf("  filter cleared: %.1f ms to the frame, %.1f ms work (%.1f ms "
                        "handling), %.1f ms processor\n",
                        cleared.toFrame, cleared.work, cleared.handling, cleared.cpu);
        }

        // The same three keys and the clearing with every change announced row by row, and
        // with every change laid out again: what the view pays for each way.
        if (run == runs - 1) {
            QAbstractItemModel* model = listModel(window);
            if (!model) {
                qFatal("no list model");
            }
            // The model's own setting is saved here and put back after the two passes, because the
            // refresh further down has to be measured with it.
            const QVariant before = model->property("rowByRowUpTo");
            // The largest int lets every change go out as row signals, while 0 sends every change
            // through a new layout.
            for (const int upTo : {std::numeric_limits<int>::max(), 0}) {
                model->setProperty("rowByRowUpTo", upTo);
                // The spies are made anew in each pass, so both passes count from zero.
                QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
                QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
                QSignalSpy layout(model, &QAbstractItemModel::layoutChanged);
                window.click(QStringLiteral("serversFilter"));
                QList<double> ms;
                for (const char key : QByteArray("ams")) {
                    ms << untilNextFrame(view, [&] { QTest::keyClick(&view, key); }).work;
                }
                // Taken after the third key and before the clearing. If the spies hold 40 signals
                // here and 100 at the end, 40 belong to typing and 60 to clearing.
                const qsizetype hideSignals = removed.count() + inserted.count();
                ms << untilNextFrame(view, [&] {
                          window.click(QStringLiteral("serversFilterClear"));
                      }).work;
                std::printf("  %s, work: \"a\" %.1f, \"am\" %.1f, \"ams\" %.1f ms (%lld row "
                            "signals), cleared %.1f ms (%lld row signals); layout changes %lld\n",
                            upTo == 0 ? "every key laid out again" : "every key row by row",
                            ms.at(0), ms.at(1), ms.at(2), qlonglong(hideSignals), ms.at(3),
                            qlonglong(removed.count() + inserted.count() - hideSignals),
                            qlonglong(layout.count()));
            }
            model->setProperty("rowByRowUpTo", before);
        }

        // Scrolling down the whole list in steps of about a screen.
        QQuickItem* list = window.find(QStringLiteral("serverList"));
        // The position is set directly, without a flick or its animation, from 600 up to 40 × 600
        // = 24,000 pixels, and a frame is awaited after each step.
        for (int step = 1; step <= 40; ++step) {
            scroll << untilNextFrame(view, [&] { list->setProperty("contentY", step * 600.0); });
        }

        // Kept to the last run because it changes what /sub19 serves. A later run importing the
        // larger list would hold 10,500 servers and fail the count check above.
        if (run == runs - 1) {
            // A refresh of one subscription of 1,000 servers: 100 go, 100 new come. The first
            // stored subscription is the last imported; it grows to 1,000 servers first.
            const QString id = window.state().subscriptions().first().id();
            // This path has to belong to the subscription whose id was just taken. Otherwise the
            // refresh would fetch an unchanged list and there would be no row changes to count.
            const QByteArray path = "/sub" + QByteArray::number(subscriptionCount - 1);
            // Growing from 500 to 1,000 servers brings the total to 9,500 + 1,000 = 10,500. This
            // step is done and given time to settle before the spies exist, so its 500 new rows
            // are not counted.
            http.route(path, StateFixture::subscription(body(subscriptionCount - 1, 1000), "Big"));
            await(window.state().refreshSubscription(id));
            QTest::qWait(100);
            QAbstractItemModel* model = listModel(window);
            if (!model) {
                qFatal("no list model");
            }
            // Indices 100 to 1099 replace 0 to 999: 900 links stay the same, 0 to 99 disappear and
            // 1000 to 1099 are new.
            http.route(path,
                       StateFixture::subscription(body(subscriptionCount - 1, 1000, 100), "Big"));
            QSignalSpy reset(model, &QAbstractItemModel::modelReset);
            QSignalSpy layout(model, &QAbstractItemModel::layoutChanged);
            QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
            QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
            QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
            QElapsedTimer timer;
            timer.start();
            await(window.state().refreshSubscription(id));
            const double refreshMs = double(timer.nsecsElapsed()) / 1e6;
            // The action is empty because the refresh has already happened; this takes the work of
            // the frame that follows it.
            const double frameMs = untilNextFrame(view, [] {}).work;
            int insertedRows = 0;
            for (const QList<QVariant>& signal : inserted) {
                // The signal carries the parent, the first row and the last row, both rows
                // included, hence the + 1: rows 5 to 9 are five rows. One signal can cover many
                // rows, so rows and signals are reported separately.
                insertedRows += signal.at(2).toInt() - signal.at(1).toInt() + 1;
            }
            int removedRows = 0;
            for (const QList<QVariant>& signal : removed) {
                removedRows += signal.at(2).toInt() - signal.at(1).toInt() + 1;
            }
            std::printf(
                "refresh of one 1,000-server subscription (10,500 servers listed): %.1f ms "
                "(download and store included), next frame's work %.1f ms; resets %lld, layout "
                "changes %lld, rows inserted %d in %lld signals, removed %d in %lld "
                "signals, data changes %lld\n",
                refreshMs, frameMs, qlonglong(reset.count()), qlonglong(layout.count()),
                insertedRows, qlonglong(inserted.count()), removedRows, qlonglong(removed.count()),
                qlonglong(changed.count()));
        }
        // Closed before the next turn of the loop clears the store and makes a new window.
        window.close();
    }
    std::printf("servers tab first selected after the shell is up (the page is built by that "
                "selection): median %.1f ms, max %.1f ms (%d runs)\n",
                median(open), maximum(open), runs);
    std::printf("a servers page built from nothing, to its first frame: median %.1f ms, max %.1f "
                "ms\n",
                median(cold), maximum(cold));
    std::printf("measuring the 10,000 servers after the page showed (each fails at once): "
                "median %.0f ms, max %.0f ms\n",
                median(probe), maximum(probe));
    keys.print("filter key (\"ams 1\" typed, then cleared) and its frame");
    scroll.print("scrolling a screen (600 px) per frame");
    return 0;
}
