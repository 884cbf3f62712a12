// tekoctl parse and classify as a script sees them: real process, stdin, stdout.
#include "features/profiles/profile_factory.h"
#include "test_support.h"
#include "utils/json.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Runs the tekoctl program as a child process and checks its exit code and the text it prints for
// the parse and classify commands. Links reach parse over stdin, while classify takes its text as
// an argument. The tests that go through the tekoctl() helper share one temporary data directory,
// which must stay without a settings file because one of them checks that none appears. The test
// that needs stored settings therefore makes its own directory and starts the program directly.
class TestTekoctlProfiles : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;

    TestSupport::ProcessResult tekoctl(const QStringList& args, const QByteArray& input = {}) {
        return TestSupport::run(TestSupport::tekoctlPath(),
                                QStringList{u"--data-dir"_s, _dir.path()} + args, input);
    }

private slots:
    void parsePrintsStoredForm() {
        // Four lines give two profiles: "junk" is no link, and the hy2 line, whose port is the
        // range 1000-2000, is left out as well. Line ends are mixed, and the name must come out as
        // "One" without the carriage return.
        const QByteArray body = "vless://u@A.example:443?type=tcp#One\r\n"
                                "junk\n"
                                "hy2://p@b.example:1000-2000\n"
                                "trojan://p@c.example:8443\n";
        const auto result = tekoctl({u"parse"_s}, body);
        QCOMPARE(result.exitCode, 0);
        // Output that is not valid JSON turns into an empty array here, so the size check below
        // catches that too.
        const QJsonArray array = QJsonDocument::fromJson(result.out).array();
        QCOMPARE(array.size(), 2);
        const QJsonObject first = array.at(0).toObject();
        QCOMPARE(first.keys().size(), 12);
        // The id carries the host in lower case with its dot turned into a dash: "A.example"
        // becomes "a-example".
        QCOMPARE(first.value(u"id"_s).toString(), u"k-vless-a-example-443-u-type-tcp"_s);
        QCOMPARE(first.value(u"name"_s).toString(), u"One"_s);
        QCOMPARE(first.value(u"host"_s).toString(), u"a.example"_s);
        // A missing key would read as undefined, for which isNull() is false, so this also proves
        // that the key is written.
        QVERIFY(first.value(u"subscriptionId"_s).isNull());
        QCOMPARE(array.at(1).toObject().value(u"protocol"_s).toString(), u"trojan"_s);
        // The keys come in their stored order.
        QVERIFY(result.out.indexOf("\"id\"") < result.out.indexOf("\"subscriptionId\""));
        // Nothing is stored, not even a new settings file.
        QVERIFY(!QFile::exists(QDir(_dir.path()).filePath(u"teko_store.json"_s)));
    }

    // The stored form byte for byte as the JSON library writes it, for text that needs
    // escaping and text beyond ASCII, in a body large enough to be read on several threads.
    void parsePrintsTheLibrarysBytes() {
        QByteArray body;
        const QByteArray names[] = {
            "%22quoted%22%20and%20%5Cslashed", "%D0%A1%D0%B5%D1%80%D0%B2%D0%B5%D1%80",
            "%F0%9F%87%A9%F0%9F%87%AA%20Germany", "ctl%01%1F%7F", "tab%09nl%0A"};
        // Three link kinds and five names share no factor, so 3000 rounds give each of the 15
        // pairings 200 times.
        for (int i = 0; i < 3000; ++i) {
            const QByteArray n = QByteArray::number(i);
            const QByteArray& name = names[i % std::size(names)];
            switch (i % 3) {
            case 0:
                body += "vless://u" + n + "@v" + n +
                        ".example:443?type=tcp&security=reality&pbk=k#" + name + "\n";
                break;
            case 1:
                // Everything before the "#" is encoded as one piece, with a bare quote inside the
                // password.
                body += "ss://" +
                        ("aes-256-gcm:p\"w" + n + "@ss" + n + ".example:8388").toBase64() + "#" +
                        name + "\n";
                break;
            default:
                body +=
                    "trojan://p%22" + n + "@t" + n + ".example:8443?sni=%D0%B9#" + name + "\r\n";
                break;
            }
        }
        const auto result = tekoctl({u"parse"_s}, body);
        QCOMPARE(result.exitCode, 0);
        Json array = Json::array();
        // The expected bytes come from the same factory run in this process, so the test is about
        // order and writing, not about how a link is read.
        for (const Profile& profile : ProfileFactory::fromAllKeys(QString::fromUtf8(body))) {
            array.push_back(profile.toJson());
        }
        // Without this count, links dropped by both sides would go unnoticed.
        QCOMPARE(array.size(), size_t(3000));
        QCOMPARE(result.out, QByteArray::fromStdString(dumpCompactUtf8(array)) + '\n');
    }

    void parseOfNothingIsEmptyArray() {
        const auto result = tekoctl({u"parse"_s}, "no links here");
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out, QByteArray("[]\n"));
    }

    void parseUsesStoredLanguage() {
        // A separate directory, since a settings file in the shared one would break the check in
        // parsePrintsStoredForm. The link has no "#" part, so its name is the default one in the
        // stored language.
        QTemporaryDir dir;
        TestSupport::writeFile(QDir(dir.path()).filePath(u"teko_store.json"_s),
                               R"({"app_language":"ru"})");
        const auto result =
            TestSupport::run(TestSupport::tekoctlPath(), {u"--data-dir"_s, dir.path(), u"parse"_s},
                             "vless://u@h.example:1");
        QCOMPARE(result.exitCode, 0);
        const QJsonArray array = QJsonDocument::fromJson(result.out).array();
        QCOMPARE(array.at(0).toObject().value(u"name"_s).toString(), u"Новый профиль"_s);
    }

    void classify_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QByteArray>("output");
        QTest::newRow("link") << u"  vless://u@h:1 "_s << QByteArray("vless\tvless://u@h:1\n");
        // The inner address is printed with its percent escapes decoded: "%3A%2F%2F" becomes
        // "://".
        QTest::newRow("wrapped subscription")
            << u"happ://add/https%3A%2F%2Fexample.com%2Fs"_s
            << QByteArray("subscription\thttps://example.com/s\n");
        QTest::newRow("nothing") << u"hello"_s << QByteArray("unknown\thello\n");
    }

    void classify() {
        QFETCH(QString, input);
        QFETCH(QByteArray, output);
        const auto result = tekoctl({u"classify"_s, input});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out, output);
    }

    // Exit code 2 covers both a missing argument and one too many.
    void classifyNeedsOneArgument() {
        QCOMPARE(tekoctl({u"classify"_s}).exitCode, 2);
        QCOMPARE(tekoctl({u"parse"_s, u"x"_s}).exitCode, 2);
    }
};

QTEST_GUILESS_MAIN(TestTekoctlProfiles)
#include "tst_tekoctl_profiles.moc"
