// Measures the servers page of the real window with 10,000 servers in 20 subscriptions
// (offscreen, the renderer the environment picks): how long the page takes to show after
// the shell is up, the time from a key typed into the filter to the frame that shows its
// result, the frames while scrolling, and what a refresh of one 1,000-server subscription
// sends to the list (rows, never a reset). Not a test: it prints figures.
//
//   servers_measure [runs]
#include "window_fixture.h"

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

using namespace WindowFixture;

namespace {

constexpr int subscriptionCount = 20;
constexpr int serversPerSubscription = 500;

const char* const cities[] = {"Amsterdam", "Frankfurt", "Helsinki",  "Stockholm", "Paris",
                              "London",    "Tokyo",     "Singapore", "Istanbul",  "Toronto"};

QByteArray body(int subscription, int count, int firstIndex = 0) {
    QStringList links;
    for (int i = firstIndex; i < firstIndex + count; ++i) {
        const QString name = QStringLiteral("%1 %2").arg(QLatin1String(cities[i % 10])).arg(i + 1);
        links << StateFixture::link(
            name, 20000 + (subscription * 1000 + i) % 40000,
            QStringLiteral("node%1-%2.example.net").arg(subscription).arg(i));
    }
    return links.join(QLatin1Char('\n')).toUtf8();
}

double median(QList<double> values) {
    if (values.isEmpty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

double maximum(const QList<double>& values) {
    return values.isEmpty() ? 0 : *std::max_element(values.begin(), values.end());
}

// One action and the frame that shows it, in milliseconds.
struct Frame {
    // From the action's start to the window's swap of a frame drawn after it: includes the
    // platform's wait before it starts a frame (a timer of QT_QPA_UPDATE_IDLE_TIME, 5 ms by
    // default, where a real display waits for its vertical blank instead).
    double toFrame = 0;
    // The action's own handling (the key or the change of position, delivered and handled).
    double handling = 0;
    // The handling plus the frame itself, from the window's update request to the swap
    // (polish, layout, sync and render): what has to fit a display's frame.
    double work = 0;
    // Processor time of this (the GUI and render) thread over the whole span: also counts
    // work done while the frame waits (calls queued for later), never the idle wait.
    double cpu = 0;
};

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Notes when the window receives its update requests (the start of each frame).
class FrameStarts : public QObject {
public:
    FrameStarts(QWindow& window, const QElapsedTimer& clock) : _window(window), _clock(clock) {
        _window.installEventFilter(this);
    }
    ~FrameStarts() override { _window.removeEventFilter(this); }
    qint64 last = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &_window && event->type() == QEvent::UpdateRequest) {
            last = _clock.nsecsElapsed();
        }
        return false;
    }

private:
    QWindow& _window;
    const QElapsedTimer& _clock;
};

// Runs `action`, then waits (in an event loop that wakes on the swap, without the test
// library's 10 ms sleeps between polls) until the window has swapped a frame drawn after it.
Frame untilNextFrame(QQuickWindow& window, const std::function<void()>& action) {
    QElapsedTimer clock;
    FrameStarts starts(window, clock);
    QEventLoop loop;
    qint64 swappedAt = -1;
    const QMetaObject::Connection connection = QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window,
        [&] {
            if (swappedAt < 0) {
                swappedAt = clock.nsecsElapsed();
                loop.quit();
            }
        },
        Qt::DirectConnection);
    Frame frame;
    const double cpuBefore = threadCpuMs();
    clock.start();
    action();
    const qint64 handled = clock.nsecsElapsed();
    frame.handling = double(handled) / 1e6;
    if (swappedAt < 0) {
        window.requestUpdate();
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    frame.cpu = threadCpuMs() - cpuBefore;
    QObject::disconnect(connection);
    if (swappedAt < 0) {
        std::fprintf(stderr, "no frame within 2 s\n");
        swappedAt = clock.nsecsElapsed();
    }
    frame.toFrame = double(swappedAt) / 1e6;
    // A frame drawn inside the action (one that waits for something) is part of its handling.
    frame.work = swappedAt <= handled
                     ? frame.handling
                     : frame.handling + double(swappedAt - std::max(starts.last, handled)) / 1e6;
    return frame;
}

// Median and worst of each figure over a series of frames.
struct Frames {
    QList<double> toFrame, work, cpu, handling;
    void operator<<(const Frame& frame) {
        toFrame << frame.toFrame;
        work << frame.work;
        cpu << frame.cpu;
        handling << frame.handling;
    }
    qsizetype size() const { return toFrame.size(); }
    void print(const char* what) const {
        std::printf("%s (%lld frames):\n"
                    "    to the frame (action to swap, with the platform's update timer): "
                    "median %.1f ms, max %.1f ms\n"
                    "    work (handling, then update request to swap):                   "
                    "median %.1f ms, max %.1f ms\n"
                    "    GUI thread processor time over the whole span:                  "
                    "median %.1f ms, max %.1f ms\n"
                    "    of which the action's handling:                                 "
                    "median %.1f ms, max %.1f ms\n",
                    what, qlonglong(size()), median(toFrame), maximum(toFrame), median(work),
                    maximum(work), median(cpu), maximum(cpu), median(handling), maximum(handling));
    }
};

QAbstractItemModel* listModel(Window& window) {
    QQuickItem* list = window.findAny(QStringLiteral("serverList"));
    return list ? qobject_cast<QAbstractItemModel*>(list->property("model").value<QObject*>())
                : nullptr;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    ServiceFixture::FixedPortsLock ports;
    QTemporaryDir temp;
    qputenv("TEKO_DATA_DIR", temp.filePath(QStringLiteral("data")).toLocal8Bit());
    CoreFixture::keepGeoMirrorsLocal();
    KvStore::init();
    L10n::instance().setLanguage(AppLanguage::en);

    HttpTestServer http;
    for (int s = 0; s < subscriptionCount; ++s) {
        const QByteArray path = "/sub" + QByteArray::number(s);
        http.route(path, StateFixture::subscription(body(s, serversPerSubscription),
                                                    "Provider " + QByteArray::number(s + 1)));
    }

    QList<double> open;
    QList<double> cold;
    QList<double> probe;
    Frames keys;
    Frames scroll;
    for (int run = 0; run < runs; ++run) {
        StateFixture::clearStore();
        Window window(temp.path());
        window.open(420, 760);
        if (run == 0 || window.state().profiles().isEmpty()) {
            for (int s = 0; s < subscriptionCount; ++s) {
                const ImportResult imported = await(window.state().importSubscription(
                    http.url(QStringLiteral("/sub%1").arg(s)), false));
                if (!imported.ok) {
                    qFatal("import failed: %s", qPrintable(imported.message));
                }
            }
        }
        if (window.state().profiles().size() != subscriptionCount * serversPerSubscription) {
            qFatal("expected %d servers, have %lld", subscriptionCount * serversPerSubscription,
                   qlonglong(window.state().profiles().size()));
        }
        QTest::qWait(200);
        QQuickView& view = window.view();
        if (run == 0) {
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
            QQuickItem* page = window.find(QStringLiteral("serversScreen"));
            QQmlComponent component(
                view.engine(), QUrl(QStringLiteral("qrc:/Teko/qml/servers/ServersScreen.qml")));
            QObject* made = nullptr;
            const int rowsBefore = window.countNamed(QStringLiteral("serverRow"));
            cold << untilNextFrame(view, [&] {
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
            delete made;
            QTest::qWait(50);
        }

        // Typing "ams 1" into the filter, one key at a time, then clearing it.
        window.click(QStringLiteral("serversFilter"));
        QByteArray typed;
        for (const char key : QByteArray("ams 1")) {
            typed += key;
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
            const QVariant before = model->property("rowByRowUpTo");
            for (const int upTo : {std::numeric_limits<int>::max(), 0}) {
                model->setProperty("rowByRowUpTo", upTo);
                QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
                QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
                QSignalSpy layout(model, &QAbstractItemModel::layoutChanged);
                window.click(QStringLiteral("serversFilter"));
                QList<double> ms;
                for (const char key : QByteArray("ams")) {
                    ms << untilNextFrame(view, [&] { QTest::keyClick(&view, key); }).work;
                }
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
        for (int step = 1; step <= 40; ++step) {
            scroll << untilNextFrame(view, [&] { list->setProperty("contentY", step * 600.0); });
        }

        if (run == runs - 1) {
            // A refresh of one subscription of 1,000 servers: 100 go, 100 new come. The first
            // stored subscription is the last imported; it grows to 1,000 servers first.
            const QString id = window.state().subscriptions().first().id();
            const QByteArray path = "/sub" + QByteArray::number(subscriptionCount - 1);
            http.route(path, StateFixture::subscription(body(subscriptionCount - 1, 1000), "Big"));
            await(window.state().refreshSubscription(id));
            QTest::qWait(100);
            QAbstractItemModel* model = listModel(window);
            if (!model) {
                qFatal("no list model");
            }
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
            const double frameMs = untilNextFrame(view, [] {}).work;
            int insertedRows = 0;
            for (const QList<QVariant>& signal : inserted) {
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
