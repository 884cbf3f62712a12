// The window program runs once per user session: a second start hands its link (a teko://
// import of a subscription on a local server) to the running program and leaves with 0, and
// the running one imports it; starts at the same moment end with one program running.
#include "state_fixture.h"
#include "test_support.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>
#include <vector>

using namespace StateFixture;

// Starts the real window program, whose path comes from TEKO_VPN, as separate processes that share
// one temporary data folder and one temporary runtime folder, which is how the copies find each
// other. Both tests wait until a socket file shows that a copy is listening, then judge the copies
// that leave by their exit codes and the remaining one by its process state. Each test ends by
// stopping what it started, because the next one uses the same two folders.
class TestSingleProgram : public QObject {
    Q_OBJECT
    QTemporaryDir _data;
    QTemporaryDir _runtime;

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TEKO_DATA_DIR"), _data.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), _runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // If this were inherited from the caller's environment, the program could quit after
        // showing its window, while these tests need it to keep running.
        env.remove(QStringLiteral("TEKO_QUIT_AFTER_SHOW"));
        return env;
    }

    std::unique_ptr<QProcess> startProgram(const QStringList& arguments = {}) const {
        auto program = std::make_unique<QProcess>();
        program->setProcessEnvironment(environment());
        program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program->start(QString::fromLocal8Bit(qgetenv("TEKO_VPN")), arguments);
        return program;
    }

    bool listening() const {
        // Sockets are not regular files, so QDir lists them only with the System filter.
        return !QDir(_runtime.path())
                    .entryList({QStringLiteral("teko-vpn*.socket")}, QDir::System)
                    .isEmpty();
    }

    static void stop(QProcess& program) {
        if (program.state() != QProcess::NotRunning) {
            program.terminate();
            if (!program.waitForFinished(10000)) {
                program.kill();
                program.waitForFinished(5000);
            }
        }
    }

private slots:
    void secondStartHandsItsLinkOver() {
        HttpTestServer http;
        http.route("/handed", subscription(body({link(QStringLiteral("North"), 7401),
                                                 link(QStringLiteral("South"), 7402)}),
                                           "Handed"));
        const std::unique_ptr<QProcess> first = startProgram();
        QVERIFY(first->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(listening(), 30000);

        const QString importLink =
            QStringLiteral("teko://import?url=") +
            QString::fromLatin1(QUrl::toPercentEncoding(http.url(QStringLiteral("/handed"))));
        const TestSupport::ProcessResult second = TestSupport::run(
            QString::fromLocal8Bit(qgetenv("TEKO_VPN")), {importLink}, {}, environment(), 30000);
        QCOMPARE(second.exitCode, 0);
        QCOMPARE(first->state(), QProcess::Running);

        const QString store = QDir(_data.path()).filePath(QStringLiteral("teko_store.json"));
        // The second program may leave before the first has fetched and saved the subscription, so
        // the store file is polled.
        QTRY_VERIFY_WITH_TIMEOUT(TestSupport::readAll(store).contains("North") &&
                                     TestSupport::readAll(store).contains("South"),
                                 20000);
        // One request shows that only one of the two processes did the import.
        QCOMPARE(http.requestCount("/handed"), 1);
        stop(*first);
    }

    void startsAtTheSameMomentLeaveOne() {
        std::vector<std::unique_ptr<QProcess>> programs;
        for (int i = 0; i < 3; ++i) {
            programs.push_back(startProgram());
        }
        // Any of the three may win, so the checks below do not name a particular one.
        QTRY_VERIFY_WITH_TIMEOUT(listening(), 30000);
        // The others hand over (nothing but "come to the front") and leave with 0.
        QTRY_COMPARE_WITH_TIMEOUT(
            std::count_if(programs.begin(), programs.end(),
                          [](const auto& p) { return p->state() != QProcess::NotRunning; }),
            qsizetype(1), 30000);
        // The count above would also be met if the other two had crashed, so each one that ended
        // must have done so normally, with 0.
        for (const auto& program : programs) {
            if (program->state() == QProcess::NotRunning) {
                QCOMPARE(program->exitStatus(), QProcess::NormalExit);
                QCOMPARE(program->exitCode(), 0);
            }
        }
        for (const auto& program : programs) {
            stop(*program);
        }
    }
};

QTEST_GUILESS_MAIN(TestSingleProgram)
#include "tst_single_program.moc"
