// tekoctl outbound as a script sees it: a real process, the outbound on standard output.
#include "config_test_support.h"
#include "services/xray/xray_outbound.h"
#include "test_support.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestTekoctlOutbound : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;

    TestSupport::ProcessResult tekoctl(const QStringList& args) {
        return TestSupport::run(TestSupport::tekoctlPath(),
                                QStringList{u"--data-dir"_s, _dir.path()} + args);
    }

private slots:
    void printsTheOutbound_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("tag");
        // A Reality server on a name that resolves: the printed address must stay the name.
        const QString link =
            u"vless://id@localhost:443?type=grpc&serviceName=g&security=reality&pbk=k#Name"_s;
        QTest::newRow("tag defaults to test") << QStringList{link} << u"test"_s;
        QTest::newRow("given tag") << QStringList{link, u"s1-x"_s} << u"s1-x"_s;
    }

    void printsTheOutbound() {
        QFETCH(QStringList, args);
        QFETCH(QString, tag);
        const auto result = tekoctl(QStringList{u"outbound"_s} + args);
        QCOMPARE(result.exitCode, 0);
        QVERIFY(result.out.endsWith('\n'));
        const QByteArray line = result.out.chopped(1);
        QVERIFY2(!line.contains('\n') && !line.contains(' '), "not compact");
        // Parsed as ordered JSON: the key order is part of what is compared.
        COMPARE_JSON(Json::parse(line.constData()), *XrayOutbound::fromLink(args.first(), tag));
    }

    // The older Shadowsocks form: the password as its Base64 decodes, not as a URL escapes it.
    void printsTheShadowsocksPasswordAsDecoded() {
        const QString password = u"пароль \"с\" пробелом %41"_s;
        const QByteArray decoded = "aes-256-gcm:" + password.toUtf8() + "@ss.example:8388";
        const auto result = tekoctl(
            {u"outbound"_s, u"ss://"_s + QString::fromLatin1(decoded.toBase64()) + u"#n"_s});
        QCOMPARE(result.exitCode, 0);
        const Json outbound = Json::parse(result.out.constData());
        QCOMPARE(QString::fromStdString(
                     outbound["settings"]["servers"][0]["password"].get<std::string>()),
                 password);
    }

    void unsupportedLinkPrintsNone() {
        const auto result = tekoctl({u"outbound"_s, u"tuic://u:p@t.example:443"_s});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out, QByteArray("none\n"));
    }

    void unreadableLinkFails() {
        const auto result = tekoctl({u"outbound"_s, u"trojan://p%zz@t.example:443"_s});
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.out, QByteArray());
        QVERIFY2(result.err.contains(u"неверная %-последовательность"_s.toUtf8()),
                 result.err.constData());
    }

    void wrongArgumentsShowUsage() {
        const auto result = tekoctl({u"outbound"_s});
        QCOMPARE(result.exitCode, 2);
        QVERIFY2(result.err.contains("outbound LINK [TAG]"), result.err.constData());
    }
};

QTEST_GUILESS_MAIN(TestTekoctlOutbound)
#include "tst_tekoctl_outbound.moc"
