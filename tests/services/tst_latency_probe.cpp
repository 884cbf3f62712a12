// Direct TCP latency against real local sockets: a listening port, a closed one, and one
// whose accept queue is full, so that connecting to it hangs the way an unreachable server
// does.
#include "services/latency_probe.h"

#include "engine_fixture.h"

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QSet>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// A port on 127.0.0.1 where connection attempts stay unanswered: nothing accepts, and the
// one-place accept queue is already taken.
class SilentPort {
public:
    SilentPort() {
        _listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(_listener, 0);
        socklen_t length = sizeof address;
        ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length);
        _port = ntohs(address.sin_port);
        _filler = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(_filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    ~SilentPort() {
        ::close(_filler);
        ::close(_listener);
    }
    int port() const { return _port; }

    // This process's connection attempts towards the port still waiting for an answer (state
    // SYN_SENT). The table is the whole network namespace's: another test running beside this
    // one may be handed the same port number for a port it expects to be closed, so only the
    // sockets this process holds count.
    int pendingAttempts() const {
        QFile table(QStringLiteral("/proc/net/tcp"));
        if (!table.open(QIODevice::ReadOnly)) {
            return -1;
        }
        const QByteArray remote = QByteArray("0100007F:") +
                                  QByteArray::number(_port, 16).toUpper().rightJustified(4, '0');
        QSet<QByteArray> attempts;
        for (const QByteArray& line : table.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() > 9 && fields[2] == remote && fields[3] == "02") {
                attempts.insert(fields[9]);
            }
        }
        int count = 0;
        const QDir fds(QStringLiteral("/proc/self/fd"));
        for (const QString& fd : fds.entryList(QDir::Files | QDir::System)) {
            char target[64] = {};
            const ssize_t length = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(),
                                              target, sizeof target - 1);
            const QByteArray link(target, length > 0 ? length : 0); // "socket:[inode]"
            if (link.startsWith("socket:[") && link.endsWith(']') &&
                attempts.contains(link.mid(8).chopped(1))) {
                ++count;
            }
        }
        return count;
    }

private:
    int _listener = -1;
    int _filler = -1;
    int _port = 0;
};

int closedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

} // namespace

class TestLatencyProbe : public QObject {
    Q_OBJECT

private slots:
    void tcp_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("answers");
        QTest::addColumn<int>("limitMs");
        QTest::addColumn<int>("minMs");
        QTest::addColumn<int>("maxMs");
        QTest::newRow("listening port") << "open" << true << 2000 << 0 << 500;
        QTest::newRow("closed port fails at once") << "closed" << false << 2000 << 0 << 500;
        // Coarse timers may fire a little before the limit.
        QTest::newRow("silent port fails at the limit") << "silent" << false << 300 << 250 << 1500;
        QTest::newRow("host name is resolved") << "localhost" << true << 2000 << 0 << 1500;
    }
    void tcp() {
        QFETCH(QString, target);
        QFETCH(bool, answers);
        QFETCH(int, limitMs);
        QFETCH(int, minMs);
        QFETCH(int, maxMs);
        QTcpServer open;
        QVERIFY(open.listen(QHostAddress::LocalHost, 0));
        SilentPort silent;
        QString host = QStringLiteral("127.0.0.1");
        int port = open.serverPort();
        if (target == QLatin1String("closed")) {
            port = closedPort();
        } else if (target == QLatin1String("silent")) {
            port = silent.port();
        } else if (target == QLatin1String("localhost")) {
            host = QStringLiteral("localhost");
        }
        QElapsedTimer clock;
        clock.start();
        const std::optional<int> ms =
            EngineFixture::await(LatencyProbe::tcp(host, port, std::chrono::milliseconds(limitMs)));
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(ms.has_value(), answers);
        if (ms) {
            QVERIFY(*ms >= 0 && *ms <= elapsed);
        }
        QVERIFY2(elapsed >= minMs && elapsed <= maxMs, qPrintable(QString::number(elapsed)));
    }

    void tcpManyNeverRunsMoreThanSixAtOnce() {
        SilentPort silent;
        QList<LatencyProbe::Target> targets;
        for (int i = 0; i < 20; ++i) {
            targets.append(
                {QStringLiteral("t%1").arg(i), QStringLiteral("127.0.0.1"), silent.port()});
        }
        // The kernel's table is not read in one snapshot: while it is read, one attempt may end
        // and the next begin further down, and both are counted. An attempt at the silent port
        // lasts the whole limit, so a real seventh one shows in many samples in a row; a count
        // is taken as seen only when two samples in a row reach it.
        int peak = 0;
        int previous = 0;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, &sampler, [&] {
            const int now = silent.pendingAttempts();
            peak = std::max(peak, std::min(now, previous));
            previous = now;
        });
        sampler.start(5);
        QStringList reported;
        QElapsedTimer clock;
        clock.start();
        const LatencyProbe::Results results = EngineFixture::await(LatencyProbe::tcpMany(
            targets,
            [&](const QString& id, int ms) {
                reported << id;
                QCOMPARE(ms, -1);
            },
            250ms));
        sampler.stop();
        QCOMPARE(peak, 6); // six side by side, never more
        // 20 targets six at a time take four rounds of the limit (more than six at once would
        // take fewer). The limit is a coarse timer, which may fire up to 5 % early.
        QVERIFY2(clock.elapsed() >= 4 * 250 * 95 / 100,
                 qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(reported.size(), 20);
        QCOMPARE(QSet<QString>(reported.begin(), reported.end()).size(), 20);
        QCOMPARE(results.size(), 20);
        for (const auto& [id, ms] : results) {
            QCOMPARE(ms, -1);
        }
    }

    void tcpManyMixedTargets() {
        QTcpServer open;
        QVERIFY(open.listen(QHostAddress::LocalHost, 0));
        const int closed = closedPort();
        QList<LatencyProbe::Target> targets;
        for (int i = 0; i < 20; ++i) {
            targets.append({QStringLiteral("t%1").arg(i), QStringLiteral("127.0.0.1"),
                            i % 2 ? closed : open.serverPort()});
        }
        QStringList reported;
        const LatencyProbe::Results results = EngineFixture::await(
            LatencyProbe::tcpMany(targets, [&](const QString& id, int) { reported << id; }));
        QCOMPARE(reported.size(), 20);
        QCOMPARE(results.size(), 20);
        for (const auto& [id, ms] : results) {
            const int index = id.mid(1).toInt();
            QVERIFY2(index % 2 ? ms == -1 : ms >= 0, qPrintable(id));
        }
        // The result map lists targets as they finished, which is how onResult saw them.
        QStringList resultOrder;
        for (const auto& entry : results) {
            resultOrder << entry.first;
        }
        QCOMPARE(resultOrder, reported);
    }
};

QTEST_GUILESS_MAIN(TestLatencyProbe)
#include "tst_latency_probe.moc"
