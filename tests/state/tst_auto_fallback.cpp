// The replacement for a server that stopped answering, and the transport ranks behind it.
#include "features/profiles/profile.h"
#include "services/auto_fallback.h"

#include <QTest>

namespace {

// Port and last argument are the same for all servers. Without rawKey the profile carries a null
// link, which will do where the protocol alone decides the rank.
Profile server(const QString& id, ProfileProtocol protocol, const QString& host,
               const QString& rawKey = QString()) {
    return Profile(id, id, protocol, host, 443, std::nullopt, true, rawKey, std::nullopt,
                   std::nullopt, std::nullopt, QStringLiteral("s1"));
}

// The transport is stated only in the link's type parameter, so a VLESS rank other than 0 has to
// be read out of that link.
Profile vless(const QString& id, const QString& host, const QString& type = QStringLiteral("tcp")) {
    return server(id, ProfileProtocol::vless, host,
                  QStringLiteral("vless://u@%1:443?type=%2#%3").arg(host, type, id));
}

Profile hysteria(const QString& id, const QString& host) {
    return server(id, ProfileProtocol::hysteria2, host,
                  QStringLiteral("hysteria2://p@%1:443#%2").arg(host, id));
}

using Delays = QMap<QString, int>;

} // namespace

// Makes Profile usable as a test data column through QMetaType; the macro has to stand at global
// scope, hence after the unnamed namespace closes.
Q_DECLARE_METATYPE(Profile)

class TestAutoFallback : public QObject {
    Q_OBJECT
private slots:
    // A lower rank is preferred: 0 for VLESS over TCP, 1 for its HTTP transports, 2 for Hysteria2
    // and 3 for the other protocols tried here.
    void transportRank_data() {
        QTest::addColumn<Profile>("profile");
        QTest::addColumn<int>("rank");
        QTest::newRow("vless over tcp") << vless(QStringLiteral("a"), QStringLiteral("h")) << 0;
        QTest::newRow("vless over xhttp")
            << vless(QStringLiteral("a"), QStringLiteral("h"), QStringLiteral("xhttp")) << 1;
        QTest::newRow("vless over SplitHTTP, any case")
            << vless(QStringLiteral("a"), QStringLiteral("h"), QStringLiteral("SplitHTTP")) << 1;
        // The unclosed bracket leaves no type to read, and the server then ranks 0 like plain TCP
        // rather than last.
        QTest::newRow("vless whose link does not parse")
            << server(QStringLiteral("a"), ProfileProtocol::vless, QStringLiteral("h"),
                      QStringLiteral("vless://[bad"))
            << 0;
        QTest::newRow("hysteria2") << hysteria(QStringLiteral("a"), QStringLiteral("h")) << 2;
        QTest::newRow("trojan") << server(QStringLiteral("a"), ProfileProtocol::trojan,
                                          QStringLiteral("h"))
                                << 3;
        QTest::newRow("shadowsocks")
            << server(QStringLiteral("a"), ProfileProtocol::shadowsocks, QStringLiteral("h")) << 3;
        QTest::newRow("vmess") << server(QStringLiteral("a"), ProfileProtocol::vmess,
                                         QStringLiteral("h"))
                               << 3;
    }
    void transportRank() {
        QFETCH(Profile, profile);
        QFETCH(int, rank);
        QCOMPARE(AutoFallback::transportRank(profile), rank);
    }

    // The first server of each list is the current one. Delays are keyed by id: 0 or more is a
    // measured server, -1 a failed one, and a missing key one that was not measured. An empty
    // expected id means that no replacement is found.
    void pickFallback_data() {
        QTest::addColumn<QList<Profile>>("servers");
        QTest::addColumn<Delays>("delays");
        QTest::addColumn<QString>("expected");
        const Profile current = vless(QStringLiteral("cur"), QStringLiteral("h1"));
        // The host outweighs both other criteria: hy has rank 2 and 40 ms, far has rank 0 and 20
        // ms, yet hy shares h1 with the current server.
        QTest::newRow("same host over hysteria2 beats a faster other host")
            << QList<Profile>{current, hysteria(QStringLiteral("hy"), QStringLiteral("h1")),
                              vless(QStringLiteral("far"), QStringLiteral("h2"))}
            << Delays{{QStringLiteral("cur"), -1},
                      {QStringLiteral("hy"), 40},
                      {QStringLiteral("far"), 20}}
            << QStringLiteral("hy");
        // vl has rank 0 and hy rank 2, so vl wins although 90 ms is three times 30 ms.
        QTest::newRow("on the same host the transport counts before the delay")
            << QList<Profile>{current, hysteria(QStringLiteral("hy"), QStringLiteral("h1")),
                              vless(QStringLiteral("vl"), QStringLiteral("h1"))}
            << Delays{{QStringLiteral("cur"), -1},
                      {QStringLiteral("hy"), 30},
                      {QStringLiteral("vl"), 90}}
            << QStringLiteral("vl");
        QTest::newRow("only other hosts: the lowest delay")
            << QList<Profile>{current, vless(QStringLiteral("b"), QStringLiteral("h2")),
                              vless(QStringLiteral("c"), QStringLiteral("h3"))}
            << Delays{{QStringLiteral("b"), 80}, {QStringLiteral("c"), 25}} << QStringLiteral("c");
        QTest::newRow("equal delays keep the given order")
            << QList<Profile>{current, vless(QStringLiteral("b"), QStringLiteral("h2")),
                              vless(QStringLiteral("c"), QStringLiteral("h3"))}
            << Delays{{QStringLiteral("b"), 25}, {QStringLiteral("c"), 25}} << QStringLiteral("b");
        // b failed and c has no entry. A default-constructed int for the missing key would be 0,
        // which the last row counts as living, so absence must be told apart from 0.
        QTest::newRow("unmeasured and failed servers are not living")
            << QList<Profile>{current, vless(QStringLiteral("b"), QStringLiteral("h1")),
                              vless(QStringLiteral("c"), QStringLiteral("h2"))}
            << Delays{{QStringLiteral("b"), -1}} << QString();
        QTest::newRow("the current server itself is never the answer")
            << QList<Profile>{current} << Delays{{QStringLiteral("cur"), 10}} << QString();
        QTest::newRow("a delay of 0 ms is living")
            << QList<Profile>{current, vless(QStringLiteral("b"), QStringLiteral("h2"))}
            << Delays{{QStringLiteral("b"), 0}} << QStringLiteral("b");
    }
    void pickFallback() {
        QFETCH(QList<Profile>, servers);
        QFETCH(Delays, delays);
        QFETCH(QString, expected);
        const std::optional<Profile> picked =
            AutoFallback::pickFallback(servers.first(), servers, delays);
        // A null QString equals an empty one, so no pick matches the rows that expect QString().
        QCOMPARE(picked ? picked->id() : QString(), expected);
    }
};

QTEST_GUILESS_MAIN(TestAutoFallback)
#include "tst_auto_fallback.moc"
