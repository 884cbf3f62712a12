// The accepted forms of the application's links, both ways: what each accepted link asks
// for, and that everything else is left alone with a reason.
#include "features/links/deep_link.h"

#include <QTest>

// Checks DeepLink::parse through two data tables: each _data slot fills rows, and QTest runs the
// slot of the same name once per row. Accepted rows fix the kind and the exact text of the action
// and want no reason; ignored rows want the kind none, an empty text and some reason. The legacy
// host is passed to parse together with the link, so one row can change that setting without
// touching the others. The enum is declared as a metatype because a table column stores its values
// by metatype.
Q_DECLARE_METATYPE(DeepLinkKind)

namespace {
const QString legacyHost = QStringLiteral("connect.example.test");
}

class TestDeepLink : public QObject {
    Q_OBJECT
private slots:
    // Values are streamed in the order the columns are added. A sign-in row carries an empty text,
    // as it has nothing to import.
    void accepted_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("legacy");
        QTest::addColumn<DeepLinkKind>("kind");
        QTest::addColumn<QString>("text");
        const auto signIn = DeepLinkKind::signIn;
        const auto import = DeepLinkKind::import;

        QTest::newRow("sign-in") << "teko://signin" << legacyHost << signIn << "";
        // The url parameter has no say once the link asks for sign-in: the text stays empty
        // although a url is given.
        QTest::newRow("sign-in, query ignored")
            << "teko://signin?url=https%3A%2F%2F127.0.0.1%2Fsub&next=x" << legacyHost << signIn
            << "";
        QTest::newRow("sign-in, upper case") << "TEKO://SignIn/" << legacyHost << signIn << "";
        QTest::newRow("older scheme sign-in") << "fennvpn://signin" << legacyHost << signIn << "";
        // The parameters are split before the value is decoded: %26 becomes an & inside the text
        // and does not end the url after a=1.
        QTest::newRow("subscription url")
            << "teko://import?url=http%3A%2F%2F127.0.0.1%3A8080%2Fsub%3Fa%3D1%26b%3D2" << legacyHost
            << import << "http://127.0.0.1:8080/sub?a=1&b=2";
        QTest::newRow("share link with name")
            << "teko://add?url=vless%3A%2F%2Fid%40127.0.0.1%3A443%3Fsecurity%3Dnone%23My%20Server"
            << legacyHost << import << "vless://id@127.0.0.1:443?security=none#My Server";
        // The word after the scheme is x here, so an import does not depend on it; the url is
        // picked out from between its neighbours.
        QTest::newRow("url among other parameters")
            << "teko://x?from=web&url=http%3A%2F%2F127.0.0.1%2Fs&utm=1" << legacyHost << import
            << "http://127.0.0.1/s";
        QTest::newRow("Cyrillic, percent-encoded UTF-8")
            << "teko://"
               "import?url=vless%3A%2F%2Fid%40127.0.0.1%3A1%23%D0%A1%D0%B5%D1%80%D0%B2%D0%B5%D1%80"
            << legacyHost << import << QString::fromUtf8("vless://id@127.0.0.1:1#Сервер");
        // Form decoding would turn the + into a blank and damage the share link's user part.
        QTest::newRow("plus stays a plus") << "teko://import?url=ss%3A%2F%2Fa+b%40127.0.0.1%3A1"
                                           << legacyHost << import << "ss://a+b@127.0.0.1:1";
        QTest::newRow("older scheme import") << "fennvpn://import?url=http%3A%2F%2F127.0.0.1%2Fsub"
                                             << legacyHost << import << "http://127.0.0.1/sub";
        // The scheme decides before the host: under teko the text is the url parameter, not the
        // whole link as for https.
        QTest::newRow("own scheme on the legacy host imports its url")
            << "teko://connect.example.test/to/abc?url=http%3A%2F%2F127.0.0.1%2Fs" << legacyHost
            << import << "http://127.0.0.1/s";
        QTest::newRow("legacy connect link")
            << "https://connect.example.test/to/AbC123" << legacyHost << import
            << "https://connect.example.test/to/AbC123";
        QTest::newRow("legacy, deeper path and query")
            << "https://connect.example.test/to/abc/def?x=1" << legacyHost << import
            << "https://connect.example.test/to/abc/def?x=1";
        // The host is compared without regard to case, but the text must keep the link's own
        // spelling.
        QTest::newRow("legacy, host in upper case, as written")
            << "http://CONNECT.Example.Test/to/abc" << legacyHost << import
            << "http://CONNECT.Example.Test/to/abc";
        QTest::newRow("legacy, setting in upper case")
            << "https://connect.example.test/to/abc"
            << "Connect.Example.Test" << import << "https://connect.example.test/to/abc";
        QTest::newRow("legacy, surrounding blanks dropped")
            << "  https://connect.example.test/to/abc\n"
            << legacyHost << import << "https://connect.example.test/to/abc";
    }

    void accepted() {
        QFETCH(QString, link);
        QFETCH(QString, legacy);
        QFETCH(DeepLinkKind, kind);
        QFETCH(QString, text);
        const DeepLinkAction action = DeepLink::parse(link, legacy);
        QCOMPARE(action.kind, kind);
        QCOMPARE(action.text, text);
        QVERIFY(action.reason.isEmpty());
    }

    void ignored_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("legacy");

        QTest::newRow("empty") << "" << legacyHost;
        QTest::newRow("blank") << "   " << legacyHost;
        QTest::newRow("no scheme") << "signin" << legacyHost;
        QTest::newRow("own scheme without url") << "teko://import" << legacyHost;
        QTest::newRow("own scheme, empty url") << "teko://import?url=" << legacyHost;
        // %20%20 decodes to two blanks, which count as no url, so emptiness has to be judged on
        // the decoded value.
        QTest::newRow("own scheme, blank url") << "teko://import?url=%20%20" << legacyHost;
        QTest::newRow("own scheme, other parameters only")
            << "teko://import?link=http%3A%2F%2F127.0.0.1" << legacyHost;
        QTest::newRow("own scheme, url in the fragment")
            << "teko://import#url=http%3A%2F%2F127.0.0.1" << legacyHost;
        QTest::newRow("scheme that only starts like ours")
            << "tekovpn://import?url=http%3A%2F%2F127.0.0.1" << legacyHost;
        QTest::newRow("sign-in under another scheme") << "https://signin" << legacyHost;
        QTest::newRow("legacy host, one segment")
            << "https://connect.example.test/to" << legacyHost;
        // The trailing slash leaves an empty code after "to", which must count the same as a
        // missing one.
        QTest::newRow("legacy host, empty second segment")
            << "https://connect.example.test/to/" << legacyHost;
        QTest::newRow("legacy host, other first segment")
            << "https://connect.example.test/from/abc" << legacyHost;
        QTest::newRow("legacy host, 'to' second")
            << "https://connect.example.test/x/to" << legacyHost;
        QTest::newRow("other host") << "https://example.test/to/abc" << legacyHost;
        // The host must match as a whole. Comparing only its end would accept this row, and
        // comparing only its beginning the next one.
        QTest::newRow("legacy host as a suffix")
            << "https://evil-connect.example.test/to/abc" << legacyHost;
        QTest::newRow("legacy host as a subdomain")
            << "https://connect.example.test.evil.test/to/abc" << legacyHost;
        // Text before the @ is user info; the host of this link is evil.test.
        QTest::newRow("legacy host in the user part")
            << "https://connect.example.test@evil.test/to/abc" << legacyHost;
        QTest::newRow("no legacy host set") << "https://connect.example.test/to/abc"
                                            << "";
        // A file link's host is empty and would equal the empty setting, so an unset legacy host
        // must match nothing, not even an empty host.
        QTest::newRow("no legacy host set, hostless link") << "file:///to/abc"
                                                           << "";
    }

    void ignored() {
        QFETCH(QString, link);
        QFETCH(QString, legacy);
        const DeepLinkAction action = DeepLink::parse(link, legacy);
        QCOMPARE(action.kind, DeepLinkKind::none);
        QVERIFY(action.text.isEmpty());
        QVERIFY2(!action.reason.isEmpty(), "an ignored link says why");
    }
};

QTEST_GUILESS_MAIN(TestDeepLink)
#include "tst_deep_link.moc"
