// Two processes on one data folder at the same moment: store writers running user actions
// side by side, and tekoctl imports started together. No change of one may undo the other's.
#include "features/profiles/profile_repository.h"
#include "features/subscriptions/subscription_repository.h"
#include "http_test_server.h"
#include "storage/kv_store.h"
#include "test_support.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <array>

namespace {

QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

QString link(const QString& name, int port) {
    return QStringLiteral("vless://11111111-2222-3333-4444-555555555555@127.0.0.1:%1"
                          "?security=none&type=tcp#%2")
        .arg(port)
        .arg(name);
}

// What a new start reads from the folder.
struct Stored {
    QStringList servers;       // names
    QStringList subscriptions; // ids
};

Stored storedIn(const QString& file) {
    const auto store = KvStore::open(file, {});
    Stored stored;
    for (const Profile& profile : ProfileRepository(*store).getAll()) {
        stored.servers << profile.name();
    }
    for (const Subscription& subscription : SubscriptionRepository(*store).getAll()) {
        stored.subscriptions << subscription.id();
    }
    return stored;
}

// Starts tekoctl on the data folder without waiting for it.
void startTekoctl(QProcess& process, const QString& dataDir, const QStringList& args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(env);
    process.start(TestSupport::tekoctlPath(),
                  QStringList{QStringLiteral("--data-dir"), dataDir} + args);
}

} // namespace

class TestStoreProcesses : public QObject {
    Q_OBJECT

    // Every round starts the two commands together and waits for both; each must succeed.
    void runInPairs(const QString& dataDir, int rounds,
                    const std::function<std::array<QStringList, 2>(int round)>& commands) {
        for (int round = 0; round < rounds; ++round) {
            const std::array<QStringList, 2> args = commands(round);
            std::array<QProcess, 2> processes;
            for (size_t i = 0; i < 2; ++i) {
                startTekoctl(processes[i], dataDir, args[i]);
            }
            for (QProcess& process : processes) {
                QVERIFY(process.waitForFinished(30000));
                QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
                         process.readAllStandardError().constData());
            }
        }
    }

private slots:
    // Two writers each run 300 actions that add and remove servers, add subscriptions and
    // set their own key, while the other does the same: the file ends with all of both.
    void actionsSideBySideLoseNothing() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("teko_store.json"));
        const int rounds = 300;
        const QString writer = TestSupport::helperProgram(QStringLiteral("store_writer"));
        std::array<QProcess, 2> writers;
        const QStringList tags{QStringLiteral("a"), QStringLiteral("b")};
        for (size_t i = 0; i < 2; ++i) {
            writers[i].start(writer, {QStringLiteral("--actions"), file, tags[qsizetype(i)],
                                      QString::number(rounds)});
        }
        // Both have opened the store before either starts: their actions overlap throughout.
        for (QProcess& process : writers) {
            QVERIFY(process.waitForReadyRead(10000));
            QCOMPARE(process.readLine(), QByteArray("ready\n"));
        }
        for (QProcess& process : writers) {
            process.write("go\n");
        }
        for (QProcess& process : writers) {
            QVERIFY(process.waitForFinished(60000));
            QCOMPARE(process.exitCode(), 0);
            QCOMPARE(process.readAllStandardOutput(), QByteArray("done\n"));
        }

        QStringList servers;
        QStringList subscriptions;
        for (const QString& tag : tags) {
            for (int round = 0; round < rounds; ++round) {
                const QString name = tag + QLatin1Char('-') + QString::number(round);
                // An odd round removed the server of the round before it.
                if (round % 2 == 1 || round == rounds - 1) {
                    servers << name;
                }
                if (round % 10 == 0) {
                    subscriptions << tag + QStringLiteral("-sub-") + QString::number(round);
                }
            }
        }
        const Stored stored = storedIn(file);
        QCOMPARE(sorted(stored.servers), sorted(servers));
        QCOMPARE(sorted(stored.subscriptions), sorted(subscriptions));
        const auto store = KvStore::open(file, {});
        for (const QString& tag : tags) {
            QCOMPARE(store->getString(tag), std::optional<QString>(QString::number(rounds - 1)));
        }
        // Nothing is left beside the store but the store.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden),
                 QStringList{QStringLiteral("teko_store.json")});
    }

    // Two tekoctl imports of servers at the same moment, round after round: both stay.
    void serverImportsAtTheSameMoment() {
        QTemporaryDir dir;
        const int rounds = 25;
        runInPairs(dir.path(), rounds, [](int round) {
            return std::array<QStringList, 2>{
                QStringList{QStringLiteral("import"),
                            link(QStringLiteral("a%1").arg(round), 7000 + round)},
                QStringList{QStringLiteral("import"),
                            link(QStringLiteral("b%1").arg(round), 8000 + round)}};
        });
        QStringList expected;
        for (int round = 0; round < rounds; ++round) {
            expected << QStringLiteral("a%1").arg(round) << QStringLiteral("b%1").arg(round);
        }
        QCOMPARE(sorted(storedIn(dir.filePath(QStringLiteral("teko_store.json"))).servers),
                 sorted(expected));
    }

    // The same for subscriptions: each import writes both lists and the selection.
    void subscriptionImportsAtTheSameMoment() {
        QTemporaryDir dir;
        HttpTestServer http;
        const int rounds = 10;
        QStringList servers;
        QStringList subscriptions;
        for (int round = 0; round < rounds; ++round) {
            for (const char* tag : {"a", "b"}) {
                const QString name = QString::fromLatin1(tag) + QString::number(round);
                HttpTestServer::Response response;
                response.body =
                    (link(name + QStringLiteral("-1"), 9000 + round) + QLatin1Char('\n') +
                     link(name + QStringLiteral("-2"), 9500 + round))
                        .toUtf8();
                http.route("/" + name.toUtf8(), response);
                servers << name + QStringLiteral("-1") << name + QStringLiteral("-2");
                subscriptions << Subscription::idForUrl(http.url(QLatin1Char('/') + name));
            }
        }
        runInPairs(dir.path(), rounds, [&http](int round) {
            return std::array<QStringList, 2>{
                QStringList{QStringLiteral("import"), http.url(QStringLiteral("/a%1").arg(round))},
                QStringList{QStringLiteral("import"), http.url(QStringLiteral("/b%1").arg(round))}};
        });
        const Stored stored = storedIn(dir.filePath(QStringLiteral("teko_store.json")));
        QCOMPARE(sorted(stored.servers), sorted(servers));
        QCOMPARE(sorted(stored.subscriptions), sorted(subscriptions));
    }
};

QTEST_GUILESS_MAIN(TestStoreProcesses)
#include "tst_store_processes.moc"
