// The state as the screens read it: the power state, the summary card, the desktop's server
// label and the subscription line over a real application state, their change signals, the
// language they follow, the core files check and the actions the screens call.
#include "gui_state_fixture.h"

#include "features/profiles/flag_emoji.h"
#include "l10n/app_localizations.h"
#include "platform/core_platform.h"
#include "task_wait.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace GuiStateFixture;

namespace {

// Servers made under this id get it as a prefix followed by their index, so index 3 is known below
// as "s0000aaaa10-3". Tests that build ids by hand count on that form.
const QString sub = QStringLiteral("s0000aaaa10");

// The five servers of subscription `sub`, named A..E.
QList<Profile> fiveOfSubscription() {
    QList<Profile> out;
    for (int i = 0; i < 5; ++i) {
        // The index is used twice: it picks the letter, so 3 gives D, and it goes to the fixture
        // as the number the server's id ends with. That keeps the five ids distinct.
        out << server({.name = QString(QChar(u'A' + i)), .subscriptionId = sub}, i);
    }
    return out;
}

} // namespace

// QtTest makes one object of this class, so the harness lives through all the tests and data rows.
// Each test that looks at the view therefore calls start() first with its own servers. Spies are
// made after start(), so that they count what the test does and not the set-up.
class TestAppStateView : public QObject {
    Q_OBJECT
    Harness _harness;

    // Asks the harness at each call, so no test here keeps a reference to a view from before its
    // own start().
    AppStateView& view() { return _harness.view(); }

private slots:
    // Crosses "has servers" with the three connection statuses. Without a server the status must
    // not matter: the three rows with false expect Empty, even the connected one.
    void powerStateOfTable_data() {
        QTest::addColumn<bool>("hasProfiles");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("expected");
        // The column is declared as int and QtTest checks the type of each value put into a row,
        // so the enum values are turned into plain ints first.
        const int off = PowerState::Off;
        const int connecting = PowerState::Connecting;
        const int on = PowerState::On;
        const int empty = PowerState::Empty;
        QTest::newRow("servers, disconnected → off")
            << true << int(ConnectionStatus::disconnected) << off;
        QTest::newRow("servers, connecting → connecting")
            << true << int(ConnectionStatus::connecting) << connecting;
        QTest::newRow("servers, connected → on") << true << int(ConnectionStatus::connected) << on;
        QTest::newRow("no server, disconnected → empty")
            << false << int(ConnectionStatus::disconnected) << empty;
        QTest::newRow("no server, connected → still empty")
            << false << int(ConnectionStatus::connected) << empty;
        QTest::newRow("no server, connecting → still empty")
            << false << int(ConnectionStatus::connecting) << empty;
    }
    void powerStateOfTable() {
        QFETCH(bool, hasProfiles);
        QFETCH(int, status);
        QFETCH(int, expected);
        // The status travelled through the table as an int and is cast back here. The result is
        // cast the other way, so a failure prints two numbers.
        QCOMPARE(int(powerStateOf(hasProfiles, ConnectionStatus(status))), expected);
    }

    void powerStateFollowsTheServers() {
        _harness.start({});
        QCOMPARE(view().powerState(), int(PowerState::Empty));
        QCOMPARE(view().serverCount(), 0);
        // Made after start(), so the count further down covers the import alone.
        QSignalSpy power(&view(), &AppStateView::powerStateChanged);
        // The key names an address on this machine, and importing it is expected to need no
        // connection. The await runs the task to its end, so the checks below see the finished
        // state.
        QVERIFY(TestSupport::await(
                    _harness.state().importKey(QStringLiteral(
                        "vless://"
                        "11111111-2222-3333-4444-555555555555@127.0.0.1:6000?security=none#Mine")))
                    .ok);
        QCOMPARE(view().powerState(), int(PowerState::Off));
        QCOMPARE(view().serverCount(), 1);
        // One import makes one step from Empty to Off, so a second signal would mean the view
        // announced a state it already had.
        QCOMPARE(power.count(), 1);
        // The test selects nothing itself: the import has to leave the new server selected and
        // usable.
        QVERIFY(view().hasUsableSelection());
    }

    // The scenario word decides in summary() which servers are built; the other columns are what
    // the card must then show. Latency is a QVariant because it has three cases: invalid for not
    // measured, -1 for failed, and otherwise the measured number.
    void summary_data() {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("subscriptionTitle");
        QTest::addColumn<int>("serverCount");
        QTest::addColumn<QVariant>("latency");
        // The measured values are 120, -1 and 80, and 80 is expected. A plain minimum would give
        // -1, so failed servers have to be left out before the best is chosen.
        QTest::newRow("auto over 5 servers: the best answering one") << "auto5"
                                                                     << "auto"
                                                                     << ""
                                                                     << ""
                                                                     << "Prov" << 5 << QVariant(80);
        QTest::newRow("auto, nothing measured → no latency") << "autoUnmeasured"
                                                             << "auto"
                                                             << ""
                                                             << ""
                                                             << "Prov" << 5 << QVariant();
        // With a single server shown, the count stays 0 and the latency is that server's own 120,
        // although its neighbour answers in 30. The title of the subscription is still filled in.
        QTest::newRow("one server of a subscription, auto off") << "subServer"
                                                                << "server"
                                                                << "Amsterdam 1"
                                                                << "NL"
                                                                << "Prov" << 0 << QVariant(120);
        // Automatic selection needs a subscription to choose from, so a server outside one is
        // shown as itself even with the switch on. DE is expected although the name carries no
        // flag.
        QTest::newRow("standalone, auto on → the server itself") << "standaloneAuto"
                                                                 << "server"
                                                                 << "Berlin"
                                                                 << "DE"
                                                                 << "" << 0 << QVariant();
        QTest::newRow("a failed measurement shows as -1") << "failed"
                                                          << "server"
                                                          << "Berlin"
                                                          << "DE"
                                                          << "" << 0 << QVariant(-1);
        // A server is selected here, but without a key it can't be used, so the card must look
        // exactly as it does with no server at all.
        QTest::newRow("selected server without a key → none") << "emptyKey"
                                                              << "none"
                                                              << ""
                                                              << ""
                                                              << "" << 0 << QVariant();
        QTest::newRow("no server at all → none") << "nothing"
                                                 << "none"
                                                 << ""
                                                 << ""
                                                 << "" << 0 << QVariant();
    }
    void summary() {
        QFETCH(QString, scenario);
        const QList<Subscription> subs{subscription(sub, QStringLiteral("Prov"))};
        // Matches "auto5" and "autoUnmeasured". The scenario "standaloneAuto" has the word at its
        // end and so falls through to its own branch below.
        if (scenario.startsWith(QStringLiteral("auto"))) {
            // The selected server is the third one, C, which auto5 then reports as failed. The
            // card must still show D's 80, which proves that it looks beyond the selected server.
            _harness.start(fiveOfSubscription(), subs, sub + QStringLiteral("-2"), true);
            if (scenario == QStringLiteral("auto5")) {
                // Unknown, 120, -1, 80, unknown.
                _harness.reportDelays({{sub + QStringLiteral("-1"), 120},
                                       {sub + QStringLiteral("-2"), -1},
                                       {sub + QStringLiteral("-3"), 80}});
            }
        } else if (scenario == QStringLiteral("subServer")) {
            // The raw name has a flag and three spaces before the digit. The card is expected to
            // turn the flag into the country NL and to show the rest as "Amsterdam 1" with one
            // space.
            const QList<Profile> profiles{
                server({.name = QStringLiteral("🇳🇱 Amsterdam   1"), .subscriptionId = sub}, 0),
                server({.name = QStringLiteral("Other"), .subscriptionId = sub}, 1)};
            _harness.start(profiles, subs, profiles.at(0).id(), false);
            // The second server gets the better value on purpose: if the card wrongly searched for
            // the best one with automatic selection off, it would show 30 instead of 120.
            _harness.reportDelays({{profiles.at(0).id(), 120}, {profiles.at(1).id(), 30}});
        } else if (scenario == QStringLiteral("standaloneAuto") ||
                   scenario == QStringLiteral("failed")) {
            const QList<Profile> profiles{
                server({.name = QStringLiteral("Berlin"), .host = QStringLiteral("srv.de")}, 0)};
            // Both scenarios share this server. The last argument switches automatic selection on
            // for "standaloneAuto" and leaves it off for "failed".
            _harness.start(profiles, {}, profiles.at(0).id(),
                           scenario == QStringLiteral("standaloneAuto"));
            if (scenario == QStringLiteral("failed")) {
                _harness.reportDelays({{profiles.at(0).id(), -1}});
            }
        } else if (scenario == QStringLiteral("emptyKey")) {
            const QList<Profile> profiles{
                server({.name = QStringLiteral("Keyless"), .emptyKey = true}, 0)};
            _harness.start(profiles, {}, profiles.at(0).id());
        } else {
            // Reached by "nothing", and by any scenario word that the branches above don't know.
            _harness.start({});
        }
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QString, country);
        QFETCH(QString, subscriptionTitle);
        QFETCH(int, serverCount);
        QFETCH(QVariant, latency);
        QCOMPARE(view().summaryKind(), kind);
        QCOMPARE(view().summaryName(), name);
        QCOMPARE(view().summaryCountry(), country);
        QCOMPARE(view().summarySubscriptionTitle(), subscriptionTitle);
        QCOMPARE(view().summaryServerCount(), serverCount);
        QCOMPARE(view().summaryLatency(), latency);
        // The protocol has no column of its own, since the servers in these rows are all expected
        // to be VLESS. It is compared for the kind "server" alone.
        if (kind == QStringLiteral("server")) {
            QCOMPARE(view().summaryProtocol(), QStringLiteral("VLESS"));
        }
        // Ties the card to the selection: it may say "none" exactly when there is no usable
        // server, so the two answers can't drift apart.
        QCOMPARE(view().hasUsableSelection(), kind != QStringLiteral("none"));
    }

    // The kind tells the screen how to word the label, and the name is filled for the kind "name"
    // alone. The three flags describe the one server that serverLabel() builds.
    void serverLabel_data() {
        QTest::addColumn<bool>("autoSelect");
        QTest::addColumn<bool>("standalone");
        QTest::addColumn<bool>("emptyKey");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::newRow("auto on a subscription's server → via auto")
            << true << false << false << "auto"
            << "";
        QTest::newRow("auto off → the display name") << false << false << false << "name"
                                                     << "Paris";
        QTest::newRow("auto on, standalone server → the display name")
            << true << true << false << "name"
            << "Paris";
        QTest::newRow("no usable server → no label") << false << true << true << "none"
                                                     << "";
    }
    void serverLabel() {
        QFETCH(bool, autoSelect);
        QFETCH(bool, standalone);
        QFETCH(bool, emptyKey);
        // The flag touches the name without a space, unlike in the summary test, and "Paris" must
        // still come out clean. An empty subscription id is what makes the server a standalone
        // one.
        const Profile paris = server({.name = QStringLiteral("🇫🇷Paris"),
                                      .subscriptionId = standalone ? QString() : sub,
                                      .emptyKey = emptyKey},
                                     0);
        // The subscription is in the state for the standalone row too, so the label has to go by
        // the server's own subscription id and not by whether a subscription exists.
        _harness.start({paris}, {subscription(sub, QStringLiteral("Prov"))}, paris.id(),
                       autoSelect);
        // QTEST compares with the column of that name in the current row, so the expected values
        // need no QFETCH.
        QTEST(view().serverLabelKind(), "kind");
        QTEST(view().serverLabelName(), "name");
    }

    void subscriptionLine_data() {
        QTest::addColumn<bool>("standalone");
        QTest::addColumn<QVariant>("metaExpiry");
        QTest::addColumn<QVariant>("upload");
        QTest::addColumn<QVariant>("download");
        QTest::addColumn<QVariant>("total");
        QTest::addColumn<QVariant>("expectedExpiry");
        QTest::addColumn<QVariant>("expectedUsed");
        // The two dates differ so that the result shows which source answered. This one must equal
        // the expiry that subscriptionLine() gives the selected server.
        const QDateTime server = QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC);
        const QDateTime meta = QDateTime(QDate(2031, 6, 1), QTime(12, 0), Qt::UTC);
        const QVariant none;
        // 100 up and 250 down make 350 used. The metadata says 2031 and the server 2030, and the
        // metadata wins.
        QTest::newRow("the subscription's expiry wins, used = upload + download")
            << false << QVariant(meta) << QVariant(qint64(100)) << QVariant(qint64(250))
            << QVariant(qint64(1000)) << QVariant(meta) << QVariant(qint64(350));
        QTest::newRow("no expiry in the metadata → the server's own")
            << false << none << none << QVariant(qint64(250)) << none << QVariant(server)
            << QVariant(qint64(250));
        // A missing count adds nothing, so 7 up alone gives 7. The next row shows the limit of
        // that rule: with both counts missing the result is unknown and not 0.
        QTest::newRow("only an upload count → it alone")
            << false << none << QVariant(qint64(7)) << none << none << QVariant(server)
            << QVariant(qint64(7));
        QTest::newRow("no counts → used unknown")
            << false << none << none << none << QVariant(qint64(1000)) << QVariant(server) << none;
        QTest::newRow("standalone → the server's expiry, no traffic")
            << true << none << none << none << none << QVariant(server) << none;
    }
    void subscriptionLine() {
        QFETCH(bool, standalone);
        QFETCH(QVariant, metaExpiry);
        QFETCH(QVariant, upload);
        QFETCH(QVariant, download);
        QFETCH(QVariant, total);
        SubscriptionMeta meta;
        // An invalid value in the row leaves the field of the metadata untouched. Writing a 0 or
        // an empty date instead would test a provider that sent a value, which is a different
        // case.
        if (metaExpiry.isValid()) {
            meta.expiresAt = metaExpiry.toDateTime();
        }
        if (upload.isValid()) {
            meta.uploadBytes = upload.toLongLong();
        }
        if (download.isValid()) {
            meta.downloadBytes = download.toLongLong();
        }
        if (total.isValid()) {
            meta.totalBytes = total.toLongLong();
        }
        const Profile selected =
            server({.name = QStringLiteral("A"),
                    .subscriptionId = standalone ? QString() : sub,
                    .expiresAt = QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                   0);
        _harness.start({selected}, {subscription(sub, QStringLiteral("Prov"), meta)},
                       selected.id());
        QTEST(view().lineExpiry(), "expectedExpiry");
        QTEST(view().lineUsed(), "expectedUsed");
        // A standalone server must give no total and no subscription id, even though the state
        // started above does hold a subscription.
        QCOMPARE(view().lineTotal(), standalone ? QVariant() : total);
        QCOMPARE(view().lineSubscriptionId(), standalone ? QString() : sub);
    }

    // The view's changed() follows each report, while the narrower signals may fire only when a
    // value behind them is different. Screens bind to the narrow ones, so a needless signal costs
    // a needless redraw.
    void signalsOnlyForRealChanges() {
        const QList<Profile> profiles = fiveOfSubscription();
        // The first server is selected and automatic selection isn't asked for, so the card
        // depends on that server's latency and not on the best of the five.
        _harness.start(profiles, {subscription(sub, QStringLiteral("Prov"))}, profiles.at(0).id());
        QSignalSpy summary(&view(), &AppStateView::summaryChanged);
        QSignalSpy line(&view(), &AppStateView::lineChanged);
        QSignalSpy selection(&view(), &AppStateView::selectionChanged);
        QSignalSpy changed(&view(), &AppStateView::changed);
        // Another server's latency changes nothing the summary shows.
        _harness.reportDelays({{profiles.at(3).id(), 40}});
        // The general signal proves that the report did arrive. Without this check, the 0 on the
        // next line would also pass if nothing had been delivered.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(summary.count(), 0);
        _harness.reportDelays({{profiles.at(0).id(), 55}});
        QCOMPARE(summary.count(), 1);
        QCOMPARE(view().summaryLatency(), QVariant(55));
        // Neither report touched the expiry, the traffic or the selected server, so both signals
        // must still be silent after the second one.
        QCOMPARE(line.count(), 0);
        QCOMPARE(selection.count(), 0);
    }

    void actionsReachTheState() {
        const QList<Profile> profiles = fiveOfSubscription();
        _harness.start(profiles, {subscription(sub, QStringLiteral("Prov"))}, profiles.at(0).id());
        QSignalSpy selection(&view(), &AppStateView::selectionChanged);
        view().selectServer(profiles.at(2).id());
        // The call returns nothing to wait for, so the test turns the event loop until the new
        // selection shows.
        QTRY_COMPARE(view().selectedId(), profiles.at(2).id());
        // An unknown id must change nothing. It is sent before selectAuto() so that a wrong
        // reaction would show in the selected id or in the signal count at the end.
        view().selectServer(QStringLiteral("no-such-server"));
        view().selectAuto(sub);
        QTRY_VERIFY(view().autoSelect());
        // Switching to automatic selection keeps the server chosen before, since C belongs to the
        // same subscription. What changes is how the card presents it.
        QCOMPARE(view().selectedId(), profiles.at(2).id());
        QCOMPARE(view().summaryKind(), QStringLiteral("auto"));
        // One signal for the move to C and one for automatic selection. A third would mean that
        // the unknown id had an effect.
        QCOMPARE(selection.count(), 2);
    }

    void titlesFollowTheLanguage() {
        // A subscription without a title or a host is called by a word of the language.
        const Subscription untitled = subscription(sub, QString(), {}, QStringLiteral("nohost"));
        const QList<Profile> profiles = fiveOfSubscription();
        _harness.start(profiles, {untitled}, profiles.at(0).id());
        const QString english =
            untitled.displayTitle(AppLocalizations::forLocale(QStringLiteral("en")));
        const QString russian =
            untitled.displayTitle(AppLocalizations::forLocale(QStringLiteral("ru")));
        // If both languages used the same word, the checks below would pass without the view
        // following anything.
        QVERIFY(english != russian);
        QCOMPARE(view().summarySubscriptionTitle(), english);
        QSignalSpy summary(&view(), &AppStateView::summaryChanged);
        L10n::instance().setLanguage(AppLanguage::ru);
        // Read straight after the switch with no event loop in between: the view has to take up
        // the new language within setLanguage().
        QCOMPARE(view().summarySubscriptionTitle(), russian);
        QCOMPARE(summary.count(), 1);
        // The language belongs to the whole process, and this class has no init() that resets it,
        // so the tests after this one depend on English being back.
        L10n::instance().setLanguage(AppLanguage::en);
    }

    void coreFilesAnswerAfterPending() {
        _harness.start({});
        const QString workDir = _harness.path(QStringLiteral("data/xray"));
        QDir().mkpath(workDir);
        const QString core = QDir(workDir).filePath(CorePlatform::coreExecutableName());
        // Takes away a core file left in the folder, so that the first check can only find it
        // missing. If there is none, remove() just returns false.
        QFile::remove(core);
        // The view asked once when it was made; let that answer land first.
        QTRY_VERIFY(view().coreFiles() != QStringLiteral("pending"));
        QStringList seen;
        // Notes the value at each signal and not only the last one, because the order matters: the
        // view has to say "pending" before it gives an answer.
        connect(&view(), &AppStateView::coreFilesChanged, this,
                [&] { seen << view().coreFiles(); });
        view().checkCoreFiles();
        // The whole list is compared, so an answer without "pending" before it, or a repeated
        // signal, fails here.
        QTRY_COMPARE(seen, (QStringList{QStringLiteral("pending"), QStringLiteral("missing")}));

        // An empty file is enough for "present": the check goes by the file being there and not by
        // what is in it.
        QFile file(core);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        seen.clear();
        view().checkCoreFiles();
        QTRY_COMPARE(seen, (QStringList{QStringLiteral("pending"), QStringLiteral("present")}));
        // A folder of that name is no executable.
        QFile::remove(core);
        // mkpath() makes a folder at the very path where the executable is expected, so a check
        // that only asked whether the path exists would wrongly say "present".
        QVERIFY(QDir().mkpath(core));
        seen.clear();
        view().checkCoreFiles();
        QTRY_COMPARE(seen, (QStringList{QStringLiteral("pending"), QStringLiteral("missing")}));
        // Leaves no folder under the name of the executable, where a later writer would need a
        // file.
        QDir(core).removeRecursively();
    }
};

// Supplies main() and runs the private slots as tests. The moc file is included below because the
// class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestAppStateView)
#include "tst_app_state_view.moc"
