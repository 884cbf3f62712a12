// One running program per user session, end to end with real processes on a temporary
// runtime folder: a second start hands its link over and exits 0 only after the first has
// acted on it; a crashed run's socket is taken over; starts at the same moment end with one
// running; a first instance that never answers makes the second start fail, not succeed.
// In-process: requests that are no requests are dropped without disturbing the next one.
#include "platform/qt/single_instance_linux.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// A child process and the standard output lines read from it so far. `lines` grows only inside
// read(), so a check on it is meaningful only after read(), waitForLine() or waitFinished() has
// run.
struct Probe {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    QStringList lines;

    // Reads what arrived; answers every full line so far.
    const QStringList& read() {
        // canReadLine() holds back a half-arrived line, which stays in the process buffer for the
        // next call. chopped(1) drops the line end, so "first\n" is stored as "first".
        while (process->canReadLine()) {
            lines << QString::fromUtf8(process->readLine()).chopped(1);
        }
        return lines;
    }
    bool waitForLine(const QString& line, int ms = 10000) {
        // Searches everything collected so far, so a line that arrived before the call counts too.
        // The wait runs the event loop, through which the process output arrives.
        return QTest::qWaitFor([&] { return read().contains(line); }, ms);
    }
    bool finished() const { return process->state() == QProcess::NotRunning; }
};

} // namespace

// Each test works on its own runtime folder. Most tests run both sides as probe processes; the
// last two hold the server in this process and talk to it over raw sockets, so both ends share one
// event loop.
class TestSingleInstance : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> _runtime;
    // Held by pointer so that the references start() gives out stay valid when the vector grows;
    // simultaneousStarts() keeps up to four of them. They end with cleanup().
    std::vector<std::unique_ptr<Probe>> _probes;

    // Has to be the path a probe derives from XDG_RUNTIME_DIR, because tests put listeners and
    // leftover files here for probes to find.
    QString socketPath() const { return _runtime->filePath(QStringLiteral("teko-vpn.socket")); }

    Probe& start(const QStringList& arguments, const QMap<QString, QString>& extra = {}) {
        auto probe = std::make_unique<Probe>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), _runtime->path());
        env.insert(QStringLiteral("HOME"), _runtime->path());
        // Applied last, so a test can add variables and also override the two set above.
        for (auto it = extra.begin(); it != extra.end(); ++it) {
            env.insert(it.key(), it.value());
        }
        probe->process->setProcessEnvironment(env);
        // Error output goes to the test's own, which keeps it out of `lines`, where exact matches
        // are expected.
        probe->process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe->process->start(QStringLiteral(SINGLE_INSTANCE_PROBE), arguments);
        // This only shows that the process launched, not that it has claimed or handed over
        // anything. Failure is fatal because QVERIFY returns without a value and cannot be used in
        // a function that returns a reference.
        if (!probe->process->waitForStarted(5000)) {
            qFatal("the probe did not start");
        }
        _probes.push_back(std::move(probe));
        return *_probes.back();
    }

    // Returns only once the probe has reported its claim. A probe started afterwards therefore
    // meets a running owner instead of racing it for the name.
    Probe& startFirst(const QMap<QString, QString>& extra = {}) {
        Probe& first = start({}, extra);
        if (!first.waitForLine(QStringLiteral("first"))) {
            qFatal("the first probe did not claim: %s", qPrintable(first.lines.join(u'|')));
        }
        return first;
    }

    static bool waitFinished(Probe& probe, int ms = 15000) {
        const bool done = QTest::qWaitFor([&] { return probe.finished(); }, ms);
        // Collects what was written just before the exit. It also runs after a timeout, so failure
        // messages can show the output so far.
        probe.read();
        return done;
    }

private slots:
    void init() {
        _runtime = std::make_unique<QTemporaryDir>();
        QVERIFY(_runtime->isValid());
    }

    // Processes go before the folder they use. A killed probe cannot remove its own socket, so
    // that disappears with the folder. simultaneousStarts() calls this between rounds too, so it
    // must leave the fixture ready for init().
    void cleanup() {
        for (auto& probe : _probes) {
            if (!probe->finished()) {
                probe->process->kill();
                probe->process->waitForFinished(5000);
            }
        }
        _probes.clear();
        _runtime.reset();
    }

    void handsTheLinkOver_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("received");
        QTest::newRow("import link")
            << QStringList{"teko://import?url=http%3A%2F%2F127.0.0.1%3A1%2Fsub"}
            << "teko://import?url=http%3A%2F%2F127.0.0.1%3A1%2Fsub";
        QTest::newRow("non-ASCII and spaces")
            << QStringList{QString::fromUtf8("teko://import?url=vless://x@127.0.0.1:1#Мой сервер")}
            << QString::fromUtf8("teko://import?url=vless://x@127.0.0.1:1#Мой сервер");
        // A line end closes a request, so one inside the link would turn the rest into a second
        // request. It is dropped and the parts join: "signin\nactivate evil" arrives as
        // "signinactivate evil".
        QTest::newRow("line breaks cannot split the request")
            << QStringList{"teko://signin\nactivate evil"} << "teko://signinactivate evil";
        // The first instance still gets an activation, with an empty link, so the line expected
        // from it is "activated []".
        QTest::newRow("no link: only the window comes up") << QStringList{} << "";
        QTest::newRow("only the first argument")
            << QStringList{"teko://signin", "teko://other"} << "teko://signin";
    }

    void handsTheLinkOver() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, received);
        Probe& first = startFirst();
        Probe& second = start(arguments);
        QVERIFY(waitFinished(second));
        QCOMPARE(second.process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.process->exitCode(), 0);
        QCOMPARE(second.lines, QStringList({"handed-over"}));
        // The two probes write to separate pipes, so the first one's line may reach this test
        // after the second one's exit; hence a wait and not a plain read.
        QVERIFY(first.waitForLine(QStringLiteral("activated [%1]").arg(received)));
        QVERIFY(!first.finished());
    }

    // The second start is released only once the first has handled its link.
    void waitsUntilTheFirstHasActed() {
        Probe& first = startFirst({{"PROBE_HANDLER_DELAY_MS", "1200"}});
        QElapsedTimer clock;
        clock.start();
        Probe& second = start({QStringLiteral("teko://signin")});
        QVERIFY(waitFinished(second));
        // The handler takes 1200 ms; the bound of 900 leaves 300 ms of slack for timing. An answer
        // sent before the handler ended would let the second probe finish well below it.
        QVERIFY2(clock.elapsed() >= 900, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(second.process->exitCode(), 0);
        // Already printed when the second one ended.
        QVERIFY(first.read().contains(QStringLiteral("activated [teko://signin]")));
    }

    // A run that crashed leaves its socket file; the next start takes it over.
    void takesOverAStaleSocket() {
        Probe& crashed = startFirst();
        // On Linux this is SIGKILL, so none of the probe's own clean-up can run.
        crashed.process->kill();
        QVERIFY(crashed.process->waitForFinished(5000));
        // Checks the precondition: without a leftover file the rest would only repeat an ordinary
        // first start.
        QVERIFY2(QFileInfo::exists(socketPath()), "the crash left the socket behind");

        Probe& next = startFirst();
        Probe& second = start({QStringLiteral("teko://again")});
        QVERIFY(waitFinished(second));
        QCOMPARE(second.process->exitCode(), 0);
        QVERIFY(next.waitForLine(QStringLiteral("activated [teko://again]")));
    }

    // A run that crashed while deciding leaves the lock file (of a process that is gone) as
    // well as its socket; the next start is first without waiting out the lock.
    void takesOverAStaleLock() {
        QProcess gone;
        gone.start(QStringLiteral("true"));
        QVERIFY(gone.waitForFinished(5000));
        const qint64 deadPid = gone.processId() ? gone.processId() : 999999;
        QFile lock(socketPath() + QStringLiteral(".lock"));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        // Process id, program name and host name, one per line. The host matters because a process
        // id means something only on its own machine.
        lock.write(QStringLiteral("%1\nsingle_instance_probe\n%2\n")
                       .arg(deadPid)
                       .arg(QSysInfo::machineHostName())
                       .toUtf8());
        lock.close();
        QLocalServer crashed;
        QVERIFY(crashed.listen(socketPath()));
        crashed.close();
        QFile leftover(socketPath());
        QVERIFY(leftover.open(QIODevice::WriteOnly)); // close() removed it: put a file back

        QElapsedTimer clock;
        clock.start();
        startFirst();
        // startFirst() alone would accept a claim that took up to 10 s, so this bound is what
        // shows that the lock was not waited out.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    }

    // A normal end removes the socket: the next start is first at once.
    void normalEndFreesTheName() {
        Probe& first = startFirst();
        Probe& quitter = start({QStringLiteral("probe://quit")});
        QVERIFY(waitFinished(quitter));
        QVERIFY(waitFinished(first));
        QCOMPARE(first.process->exitCode(), 0);
        // Checked before the next start, which creates the socket again.
        QVERIFY(!QFileInfo::exists(socketPath()));
        startFirst();
    }

    void simultaneousStarts_data() {
        QTest::addColumn<int>("count");
        QTest::newRow("two") << 2;
        QTest::newRow("four") << 4;
    }

    // Programs started at the same moment end with exactly one running; every other one
    // handed over to it and exited 0.
    void simultaneousStarts() {
        QFETCH(int, count);
        for (int round = 0; round < 3; ++round) {
            // The test framework runs these two only around a data row, not around a round.
            // Without them the winner of the last round would still own the socket, and every new
            // probe would hand over to it.
            cleanup();
            init();
            QList<Probe*> started;
            for (int i = 0; i < count; ++i) {
                // No wait for "first" here: the probes must overlap while they decide who owns the
                // name.
                started << &start({QStringLiteral("teko://round%1/%2").arg(round).arg(i)});
            }
            QVERIFY(QTest::qWaitFor(
                [&] {
                    int finished = 0;
                    for (Probe* probe : started) {
                        finished += probe->finished();
                    }
                    // Each finished probe adds one, so with four started the wait ends at three.
                    // It would also fail if all of them exited.
                    return finished == count - 1;
                },
                20000));
            // Leaves time for a late exit of the last one and for its remaining output, before the
            // final count.
            QTest::qWait(200);
            int running = 0;
            int activations = 0;
            for (Probe* probe : started) {
                probe->read();
                if (probe->finished()) {
                    QCOMPARE(probe->process->exitCode(), 0);
                    QCOMPARE(probe->lines, QStringList({"handed-over"}));
                } else {
                    ++running;
                    QCOMPARE(probe->lines.value(0), QStringLiteral("first"));
                    activations = int(probe->lines.filter(QStringLiteral("activated [")).size());
                }
            }
            QCOMPARE(running, 1);
            // One activation for each probe that handed over: four starts give three. Fewer would
            // mean that a probe exited 0 although its link was lost.
            QCOMPARE(activations, count - 1);
        }
    }

    // Something listens but never answers: the second start must not claim success.
    void silentListenerFails() {
        QLocalServer silent;
        QVERIFY(silent.listen(socketPath()));
        QList<QLocalSocket*> held;
        // The accepted connections are kept open, so the second start sees neither an answer nor a
        // disconnect and has to give up on its own time limit, shortened below to 500 ms.
        connect(&silent, &QLocalServer::newConnection, this, [&] {
            while (QLocalSocket* socket = silent.nextPendingConnection()) {
                held << socket;
            }
        });
        Probe& second = start({QStringLiteral("teko://signin")}, {{"PROBE_HANDOVER_MS", "500"}});
        QVERIFY(waitFinished(second));
        QCOMPARE(second.process->exitCode(), 1);
        QVERIFY2(second.lines.value(0).startsWith(QStringLiteral("failed ")),
                 qPrintable(second.lines.join(u'|')));
    }

    // In-process: requests that are not requests are dropped; the next real one is handled.
    void dropsMalformedRequests_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("unknown verb") << QByteArray("open teko://x\n");
        QTest::newRow("verb without separator") << QByteArray("activateteko://x\n");
        QTest::newRow("over the limit, no line end")
            << QByteArray(SingleInstanceServer::requestLimit + 10, 'a');
        // The verb and the line end are both right here, so length alone must cause the refusal.
        QTest::newRow("over the limit with a line end")
            << QByteArray("activate ") + QByteArray(SingleInstanceServer::requestLimit + 10, 'a') +
                   "\n";
    }

    void dropsMalformedRequests() {
        QFETCH(QByteArray, request);
        SingleInstance::Options options;
        options.socketPath = socketPath();
        SingleInstance::Claim claim = SingleInstance::claimOrHandOver({"teko_vpn"}, options);
        QCOMPARE(claim.outcome, SingleInstance::Outcome::first);
        QVERIFY2(claim.server, qPrintable(claim.error));
        QStringList handled;
        claim.server->setActivationHandler([&](const QString& link) { handled << link; });

        QLocalSocket bad;
        bad.connectToServer(socketPath());
        QVERIFY(bad.waitForConnected(2000));
        bad.write(request);
        // The server lives in this thread, so the wait must run the event loop for it to read the
        // request and drop the connection.
        QTRY_COMPARE(bad.state(), QLocalSocket::UnconnectedState);
        QVERIFY(!bad.readAll().contains("ok"));
        QVERIFY(handled.isEmpty());

        QLocalSocket good;
        good.connectToServer(socketPath());
        QVERIFY(good.waitForConnected(2000));
        good.write("activate teko://fine\n");
        // Three bytes are the whole answer "ok\n". A disconnect ends the wait too, so a refused
        // request fails at the comparison instead of using up the timeout.
        QTRY_VERIFY(good.bytesAvailable() >= 3 || good.state() != QLocalSocket::ConnectedState);
        QCOMPARE(good.readAll(), QByteArray("ok\n"));
        QCOMPARE(handled, QStringList({"teko://fine"}));
    }

    // Requests that came before the handler wait for it and are handled in order.
    void keepsEarlyRequests() {
        SingleInstance::Options options;
        options.socketPath = socketPath();
        SingleInstance::Claim claim = SingleInstance::claimOrHandOver({"teko_vpn"}, options);
        QVERIFY(claim.server);
        std::vector<std::unique_ptr<QLocalSocket>> sockets;
        for (const char* link : {"teko://one", "teko://two"}) {
            auto socket = std::make_unique<QLocalSocket>();
            socket->connectToServer(socketPath());
            QVERIFY(socket->waitForConnected(2000));
            socket->write(QByteArray("activate ") + link + "\n");
            QVERIFY(socket->waitForBytesWritten(2000));
            // Lets the server take in this request before the next connection is made, which fixes
            // the order checked below.
            QTest::qWait(100);
            sockets.push_back(std::move(socket));
        }
        QTest::qWait(200);
        for (auto& socket : sockets) {
            // No answer may go out before a handler exists, since "ok" tells the sender that its
            // link was acted on.
            QCOMPARE(socket->bytesAvailable(), 0);
        }
        QStringList handled;
        claim.server->setActivationHandler([&](const QString& link) { handled << link; });
        // Compared without running the event loop in between, so the waiting requests must be
        // handled inside setActivationHandler() itself. Only the answers need the loop to reach
        // the sockets.
        QCOMPARE(handled, QStringList({"teko://one", "teko://two"}));
        for (auto& socket : sockets) {
            QTRY_VERIFY(socket->bytesAvailable() >= 3);
            QCOMPARE(socket->readAll(), QByteArray("ok\n"));
        }
    }
};

QTEST_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
