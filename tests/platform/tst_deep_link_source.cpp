// The deep-link source: the command line's link first, then handed-over links in arrival
// order, none lost before the listener comes and none after it is replaced.
#include "platform/qt/deep_link_source.h"

#include <QTest>

class TestDeepLinkSource : public QObject {
    Q_OBJECT
private slots:
    void initialLink_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("link"); // empty: none
        QTest::newRow("program only") << QStringList{"teko_vpn"} << "";
        QTest::newRow("nothing at all") << QStringList{} << "";
        QTest::newRow("link") << QStringList{"teko_vpn", "teko://signin"} << "teko://signin";
        QTest::newRow("first argument only")
            << QStringList{"teko_vpn", "teko://a", "teko://b"} << "teko://a";
        QTest::newRow("empty argument") << QStringList{"teko_vpn", "", "teko://b"} << "";
        QTest::newRow("blanks trimmed") << QStringList{"teko_vpn", " teko://a\n"} << "teko://a";
    }

    void initialLink() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, link);
        DeepLinkSource source(arguments);
        QCOMPARE(source.initialLink().value_or(QString()), link);
        QCOMPARE(source.initialLink().has_value(), !link.isEmpty());
    }

    void deliveryOrder() {
        DeepLinkSource source({QStringLiteral("teko_vpn"), QStringLiteral("teko://initial")});
        source.deliver(QStringLiteral("teko://early"));
        source.deliver(QStringLiteral("  "));
        QStringList got;
        source.listen([&](const QString& link) { got << link; });
        QCOMPARE(got, QStringList({"teko://initial", "teko://early"}));
        source.deliver(QStringLiteral("teko://later"));
        QCOMPARE(got, QStringList({"teko://initial", "teko://early", "teko://later"}));

        // A new listener does not get the initial link again; while cancelled, links wait.
        source.cancel();
        source.deliver(QStringLiteral("teko://while-away"));
        QStringList second;
        source.listen([&](const QString& link) { second << link; });
        QCOMPARE(second, QStringList({"teko://while-away"}));
        QCOMPARE(got.size(), 3);
    }

    // A listener that handles a link by cancelling itself leaves the rest for the next one.
    void listenerCancelsItself() {
        DeepLinkSource source({QStringLiteral("teko_vpn")});
        source.deliver(QStringLiteral("teko://1"));
        source.deliver(QStringLiteral("teko://2"));
        QStringList got;
        source.listen([&](const QString& link) {
            got << link;
            source.cancel();
        });
        QCOMPARE(got, QStringList({"teko://1"}));
        source.listen([&](const QString& link) { got << link; });
        QCOMPARE(got, QStringList({"teko://1", "teko://2"}));
    }
};

QTEST_MAIN(TestDeepLinkSource)
#include "tst_deep_link_source.moc"
