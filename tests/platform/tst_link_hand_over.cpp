// The Linux path of a link, from a second start to the store: the running program's single
// instance server, deep-link source and link handling over a real application state; the
// second start is a real process (the probe) holding a teko:// import link of a subscription
// on a local server. The same link as the first start's own argument imports too.
#include "state_fixture.h"

#include "features/links/deep_links.h"
#include "l10n/l10n.h"
#include "platform/qt/deep_link_source.h"
#include "platform/qt/single_instance_linux.h"
#include "services/vpn_service.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace StateFixture;

class TestLinkHandOver : public QObject {
    Q_OBJECT
    QTemporaryDir _data;
    HttpTestServer _http;

    QString importLink(const QString& path) const {
        return QStringLiteral("teko://import?url=") +
               QString::fromLatin1(QUrl::toPercentEncoding(_http.url(path)));
    }

private slots:
    void initTestCase() {
        qputenv("TEKO_DATA_DIR", _data.path().toLocal8Bit());
        KvStore::init();
        L10n::instance().setLanguage(AppLanguage::en);
    }

    void init() { clearStore(); }

    void linkReachesTheStore_data() {
        QTest::addColumn<bool>("handedOver");
        QTest::newRow("second start") << true;
        QTest::newRow("own command line") << false;
    }

    void linkReachesTheStore() {
        QFETCH(bool, handedOver);
        _http.route("/handed", subscription(body({link(QStringLiteral("North"), 7401),
                                                  link(QStringLiteral("South"), 7402)}),
                                            "Handed"));
        QTemporaryDir runtime;
        const QString link = importLink(QStringLiteral("/handed"));

        // The running program, wired the way its root wires it.
        SingleInstance::Options options;
        options.socketPath = QDir(runtime.path()).filePath(QStringLiteral("teko-vpn.socket"));
        const QStringList ownArguments =
            handedOver ? QStringList{"teko_vpn"} : QStringList{"teko_vpn", link};
        SingleInstance::Claim claim = SingleInstance::claimOrHandOver(ownArguments, options);
        QCOMPARE(claim.outcome, SingleInstance::Outcome::first);
        QVERIFY2(claim.server, qPrintable(claim.error));
        VpnService vpn;
        AppState state(vpn);
        int reveals = 0;
        DeepLinks links(
            state, [&] { ++reveals; }, {}, QStringLiteral("127.0.0.1"));
        QSignalSpy snacks(&links, &DeepLinks::snack);
        DeepLinkSource source(ownArguments);
        source.listen([&](const QString& received) { links.open(received); });
        claim.server->setActivationHandler([&](const QString& received) {
            if (received.isEmpty()) {
                ++reveals;
            } else {
                source.deliver(received);
            }
        });

        if (handedOver) {
            QProcess second;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
            second.setProcessEnvironment(env);
            second.start(QStringLiteral(SINGLE_INSTANCE_PROBE), {link});
            QVERIFY(second.waitForStarted(5000));
            QVERIFY(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 15000));
            QCOMPARE(second.exitCode(), 0);
            QCOMPARE(QString::fromUtf8(second.readAllStandardOutput()).trimmed(),
                     QStringLiteral("handed-over"));
            // The window came up before the second start was let go.
            QCOMPARE(reveals, 1);
        }
        QTRY_COMPARE(names(state.profiles()), QStringList({"North", "South"}));
        QCOMPARE(reveals, 1);
        QTRY_COMPARE(snacks.size(), 1);
        QCOMPARE(snacks.first().at(0).toString(),
                 L10n::instance().s().importSubscriptionAdded(2, "Handed"));
    }
};

QTEST_MAIN(TestLinkHandOver)
#include "tst_link_hand_over.moc"
