// The servers as the servers screens list them: grouped in the subscriptions' order with
// standalone servers last, narrowed by the filter's words (name, host, country code,
// protocol), and following a refresh or a removal by rows, never by a reset.
#include "gui_state_fixture.h"

#include "http_test_server.h"
#include "state/gui/server_filter_model.h"
#include "state/gui/server_list_model.h"
#include "state/gui/subscription_list_model.h"
#include "state_fixture.h"
#include "task_wait.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace GuiStateFixture;

namespace {

// The ids tie the servers of startMixed to their subscriptions, and groupAt returns the same ids
// as the keys of the sections.
const QString subA = QStringLiteral("s0000aaaa10");
const QString subB = QStringLiteral("s0000bbbb10");

// Reads the rows through the model's own interface, top to bottom, so a comparison covers the
// order as well as the set of names. The role is the source list's, which the filter model has to
// answer too.
QStringList shownNames(const QAbstractItemModel& model) {
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i) {
        out << model.index(i, 0).data(ServerListModel::NameRole).toString();
    }
    return out;
}

// The name travels as the link's fragment. Tests give servers of one body different ports, because
// the port is what tells them apart.
QString vless(const QString& name, int port) {
    return QStringLiteral(
               "vless://11111111-2222-3333-4444-555555555555@127.0.0.1:%1?security=none#%2")
        .arg(port)
        .arg(name);
}

} // namespace

// One harness serves all the tests and data rows, so a test first starts it with its own servers,
// then attaches a model of its own. Refreshes and removals go through the harness's state, and the
// checks read the model, so they cover the whole way from the stored list to the shown rows.
class TestServerFilterModel : public QObject {
    Q_OBJECT
    Harness _harness;

    // Servers stored out of group order: standalone first, the two subscriptions interleaved.
    void startMixed() {
        // Only "B two" has a host and a protocol of its own, so one word can single it out. The
        // numbers passed after the braces follow the stored order, and the test of the groups
        // finds "Mine", number 0, under the id "manual-0".
        const QList<Profile> profiles{
            server({.name = QStringLiteral("Mine"), .port = 7001}, 0),
            server({.name = QStringLiteral("B one"), .subscriptionId = subB, .port = 7002}, 1),
            server({.name = QStringLiteral("Amsterdam"), .subscriptionId = subA, .port = 7003}, 2),
            server({.name = QStringLiteral("B two"),
                    .subscriptionId = subB,
                    .port = 7004,
                    .host = QStringLiteral("fra.example.de"),
                    .protocol = ProfileProtocol::trojan},
                   3),
            server({.name = QStringLiteral("Also mine"), .port = 7005}, 4),
        };
        // A comes before B here, while B's first server is stored before A's. An order taken from
        // the servers alone would therefore put the groups the wrong way round.
        _harness.start(profiles, {subscription(subA, QStringLiteral("A")),
                                  subscription(subB, QStringLiteral("B"))});
    }

    // Call it after the harness has started, since the list it hands over is the view's. The model
    // is attached once and has to follow later changes by itself.
    void attach(ServerFilterModel& model) { model.setServers(_harness.view().servers()); }

    // Imports the subscription `http` serves at /sub into the started state; its id in `id`.
    [[nodiscard]] bool importServed(HttpTestServer& http, QString* id) {
        const ImportResult imported = TestSupport::await(
            _harness.state().importSubscription(http.url(QStringLiteral("/sub"))));
        // On failure the id is left untouched and the reason goes to the test log, since the
        // caller's QVERIFY shows only that the result was false.
        if (!imported.ok) {
            qWarning("import failed: %s", qPrintable(imported.message));
            return false;
        }
        *id = _harness.state().subscriptions().first().id();
        return true;
    }

private slots:
    void groupsFollowTheSubscriptionsWithStandaloneLast() {
        startMixed();
        ServerFilterModel model;
        // The tester watches the model while it is still empty, so the first filling by attach is
        // checked for consistent signals as well.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        attach(model);
        QCOMPARE(shownNames(model),
                 (QStringList{"Amsterdam", "B one", "B two", "Mine", "Also mine"}));
        // The lookup is by server id and gives the shown row, not the stored one: "Mine" is stored
        // first but stands after the three subscription rows.
        QCOMPARE(model.indexOf(QStringLiteral("manual-0")), 3);
        // The sections the list draws its cards from.
        QCOMPARE(model.groupAt(0), subA);
        QCOMPARE(model.groupAt(2), subB);
        QCOMPARE(model.groupAt(3), QStringLiteral("standalone"));
        // Rows outside the list give an empty group instead of failing: -1 lies before the first
        // row, and 5 is one past the last of five.
        QCOMPARE(model.groupAt(-1), QString());
        QCOMPARE(model.groupAt(5), QString());
        QCOMPARE(model.indexOf(QStringLiteral("nothing")), -1);
    }

    void groupsStayInOrderAsSubscriptionsComeAndFail_data() {
        QTest::addColumn<int>("servers");
        // With four subscriptions and one standalone server the list ends at 4 * 3 + 1 = 13 rows
        // here, and at 1001 rows in the larger case.
        QTest::newRow("three servers each") << 3;
        QTest::newRow("250 servers each") << 250;
    }
    void groupsStayInOrderAsSubscriptionsComeAndFail() {
        QFETCH(int, servers);
        HttpTestServer http;
        for (int s = 0; s < 4; ++s) {
            HttpTestServer::Response response;
            QStringList links;
            for (int i = 0; i < servers; ++i) {
                // Steps of 1000 keep the subscriptions' ports apart: with 250 servers the first
                // uses 7200 to 7449 and the second starts at 8200. More than 1000 servers each
                // would make the ranges overlap.
                links << vless(QStringLiteral("P%1-%2").arg(s).arg(i), 7200 + s * 1000 + i);
            }
            response.body = links.join(QLatin1Char('\n')).toUtf8();
            http.route("/p" + QByteArray::number(s), response);
        }
        _harness.start({server({.name = QStringLiteral("Mine"), .port = 7001}, 0)});
        ServerFilterModel model;
        attach(model);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Worked out afresh at each call from the state's current subscriptions, so the test
        // doesn't fix where a new subscription is placed, only that the model's groups follow it.
        const auto expected = [&] {
            QStringList names;
            for (const Subscription& subscription : _harness.state().subscriptions()) {
                names << StateFixture::names(_harness.state().profilesOf(subscription.id()));
            }
            names << QStringLiteral("Mine");
            return names;
        };
        for (int s = 0; s < 4; ++s) {
            QVERIFY(TestSupport::await(_harness.state().importSubscription(
                                           http.url(QStringLiteral("/p%1").arg(s)), false))
                        .ok);
            // Compared after each import, not just at the end, so a group put in the wrong place
            // is caught at the step that did it.
            QCOMPARE(shownNames(model), expected());
        }
        // A refresh that fails keeps the servers and the order.
        HttpTestServer::Response failing;
        failing.status = 503;
        http.route("/p0", failing);
        // Only /p0 fails now, yet the last subscription is the one expected to carry the error:
        // the first import has ended up last, behind the later ones. The task's result is dropped
        // because failure is the point; lastError confirms it below.
        TestSupport::await(
            _harness.state().refreshSubscription(_harness.state().subscriptions().last().id()));
        QVERIFY(_harness.state().subscriptions().last().lastError().has_value());
        QCOMPARE(shownNames(model), expected());
        QCOMPARE(model.count(), 4 * servers + 1);
    }

    void filterMatches_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("empty → everything")
            << "" << QStringList{"Amsterdam", "B one", "B two", "Mine", "Also mine"};
        QTest::newRow("blanks → everything")
            << "   " << QStringList{"Amsterdam", "B one", "B two", "Mine", "Also mine"};
        QTest::newRow("part of a name, any case") << "MINE" << QStringList{"Mine", "Also mine"};
        QTest::newRow("part of the host") << "example" << QStringList{"B two"};
        QTest::newRow("the country code of the host") << "de" << QStringList{"B two"};
        QTest::newRow("the protocol's label") << "trojan" << QStringList{"B two"};
        QTest::newRow("every word must match") << "also mine" << QStringList{"Also mine"};
        QTest::newRow("no match → nothing") << "zzz" << QStringList{};
        QTest::newRow("a number → names only, not the digits of every address")
            << "127" << QStringList{};
        QTest::newRow("a dotted address → the host")
            << "127.0" << QStringList{"Amsterdam", "B one", "Mine", "Also mine"};
    }
    void filterMatches() {
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        startMixed();
        ServerFilterModel model;
        attach(model);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The spies are created after attach, so the first filling is not counted and the zero at
        // the end speaks only of filtering and clearing.
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy textChanged(&model, &ServerFilterModel::filterTextChanged);
        model.setFilterText(text);
        QCOMPARE(shownNames(model), shown);
        QCOMPARE(model.count(), shown.size());
        // The filter starts out empty, so setting an empty text changes nothing and sends no
        // signal. Blanks show the same rows as no filter but are still a different text, hence one
        // signal.
        QCOMPARE(textChanged.count(), text.isEmpty() ? 0 : 1);
        // Back to everything, in its order, without a reset either way.
        model.setFilterText(QString());
        QCOMPARE(model.count(), 5);
        QCOMPARE(reset.count(), 0);
    }

    void manyRowsAtOnceAreLaidOutAgain_data() {
        QTest::addColumn<int>("rowByRowUpTo");
        QTest::addColumn<bool>("laidOut");
        QTest::newRow("few rows → row by row") << 400 << false;
        // The three filter changes below move 3, 2 and 5 rows, all above a limit of 1, so each
        // takes the layout path. With 400 none of them does.
        QTest::newRow("more rows than the limit → one layout change") << 1 << true;
    }
    void manyRowsAtOnceAreLaidOutAgain() {
        QFETCH(int, rowByRowUpTo);
        QFETCH(bool, laidOut);
        startMixed();
        ServerFilterModel model;
        attach(model);
        // Set after attach, so the limit under test governs the filter changes and not the first
        // filling.
        model.setRowByRowUpTo(rowByRowUpTo);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy count(&model, &ServerFilterModel::countChanged);
        // Three of five rows go ("Amsterdam", "B one", "B two"), then come back.
        model.setFilterText(QStringLiteral("mine"));
        QCOMPARE(shownNames(model), (QStringList{"Mine", "Also mine"}));
        // Groups are asked by shown row: row 0 was "Amsterdam" in the first subscription and is
        // now a standalone server. A group remembered by its old row would fail here.
        QCOMPARE(model.groupAt(0), QStringLiteral("standalone"));
        model.setFilterText(QStringLiteral("mine x"));
        QCOMPARE(model.count(), 0);
        model.setFilterText(QString());
        QCOMPARE(shownNames(model),
                 (QStringList{"Amsterdam", "B one", "B two", "Mine", "Also mine"}));
        QCOMPARE(model.groupAt(2), subB);
        QCOMPARE(reset.count(), 0);
        // One layout change for each of the three filter texts, or none at all. The two checks
        // below make the paths exclusive: a laid out change sends no row signals, and the row by
        // row path sends both kinds.
        QCOMPARE(layout.count(), laidOut ? 3 : 0);
        QCOMPARE(removed.isEmpty(), laidOut);
        QCOMPARE(inserted.isEmpty(), laidOut);
        // The list's bindings hear of every change either way.
        QVERIFY(count.count() >= 3);
    }

    // The filter compares each row's texts as they are now: a key typed in any case finds
    // them, and a refresh that renames servers or puts new ones in front of them under a
    // filter is matched against the new names, not against what the filter saw before.
    void filterReadsEachRowsCurrentTexts() {
        HttpTestServer http;
        // Serving again replaces the body at the same path, so the next refresh of the same
        // subscription reads the new list.
        const auto serve = [&](const QStringList& names) {
            QStringList links;
            for (int i = 0; i < names.size(); ++i) {
                // The port makes the server: a name given to another port is another server.
                const int port = names.at(i) == QStringLiteral("Amstel") ? 7299 : 7201 + i;
                // Ports follow the place in the list: 7201 to 7203 at first, then 7299, 7202, 7203
                // and 7204. On the refresh port 7202 thus goes from "Amsterdam" to "Москва 1" and
                // 7203 from "Paris" to "Berlin", while 7201 goes away and 7204 is new.
                links << vless(names.at(i), port);
            }
            HttpTestServer::Response response;
            response.body = links.join(QLatin1Char('\n')).toUtf8();
            http.route("/sub", response);
        };
        // The Cyrillic name makes sure that case is ignored beyond ASCII letters too.
        serve({QStringLiteral("Москва 1"), QStringLiteral("Amsterdam"), QStringLiteral("Paris")});
        _harness.start({});
        QString id;
        QVERIFY(importServed(http, &id));
        ServerFilterModel model;
        attach(model);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);

        const QList<QPair<QString, QStringList>> typed{
            {QStringLiteral("МОСКВА"), {QStringLiteral("Москва 1")}},
            {QStringLiteral("москва"), {QStringLiteral("Москва 1")}},
            {QStringLiteral("AMSTER"), {QStringLiteral("Amsterdam")}},
            {QStringLiteral("aMsTeR"), {QStringLiteral("Amsterdam")}},
        };
        for (const auto& [text, shown] : typed) {
            model.setFilterText(text);
            QCOMPARE(shownNames(model), shown);
        }

        // "Amsterdam" becomes "Berlin", "Paris" becomes "Amsterdam 2", and "Amstel" comes
        // first, moving every other row one place down.
        serve({QStringLiteral("Amstel"), QStringLiteral("Москва 1"), QStringLiteral("Berlin"),
               QStringLiteral("Amsterdam 2")});
        // The filter is still "aMsTeR" from the last round of the loop, so the refresh reaches a
        // model that shows only part of its rows.
        TestSupport::await(_harness.state().refreshSubscription(id));
        // Checks the source list first: if the refresh had not arrived, the filter checks below
        // would fail for a reason that has nothing to do with the filter.
        QCOMPARE(_harness.view().servers()->rowCount(), 4);
        model.setFilterText(QStringLiteral("AMSTE"));
        QCOMPARE(shownNames(model), (QStringList{"Amstel", "Amsterdam 2"}));
        model.setFilterText(QStringLiteral("berl"));
        QCOMPARE(shownNames(model), QStringList{"Berlin"});
        model.setFilterText(QString());
        QCOMPARE(model.count(), 4);
    }

    void refreshAndRemovalMoveRowsWithoutReset() {
        HttpTestServer http;
        QStringList links;
        for (int i = 0; i < 6; ++i) {
            links << vless(QStringLiteral("R%1").arg(i), 7100 + i);
        }
        HttpTestServer::Response response;
        response.body = links.join(QLatin1Char('\n')).toUtf8();
        response.headers.append(qMakePair(QByteArray("profile-title"), QByteArray("Refreshed")));
        http.route("/sub", response);
        _harness.start({server({.name = QStringLiteral("Mine"), .port = 7001}, 0)});
        QString id;
        QVERIFY(importServed(http, &id));

        ServerFilterModel model;
        attach(model);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Hides "Mine", which has no "r" in its name, and keeps the filter on during the refresh,
        // so new rows must pass it on arrival.
        model.setFilterText(QStringLiteral("r"));
        QCOMPARE(shownNames(model), (QStringList{"R0", "R1", "R2", "R3", "R4", "R5"}));

        // The provider drops two servers and adds one: rows go and come, the rest stay.
        links.removeAt(4);
        // The higher index goes first so that this one still means "R1". In the other order index
        // 4 would have become "R5", and the names expected below would not fit.
        links.removeAt(1);
        links << vless(QStringLiteral("R6"), 7106);
        response.body = links.join(QLatin1Char('\n')).toUtf8();
        http.route("/sub", response);
        // Watching starts only after the import and the filter, so the signals counted up to the
        // row checks come from the refresh alone.
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        TestSupport::await(_harness.state().refreshSubscription(id));
        QCOMPARE(shownNames(model), (QStringList{"R0", "R2", "R3", "R5", "R6"}));
        QCOMPARE(reset.count(), 0);
        QCOMPARE(layout.count(), 0);
        // Lower bounds, since rows that go or come next to each other may share one signal; the
        // exact rows are settled by the names above.
        QVERIFY(removed.count() >= 1);
        QVERIFY(inserted.count() >= 1);

        // Removing the subscription takes its rows; the standalone server is what is left.
        model.setFilterText(QString());
        // The filter was cleared first because "r" would go on hiding "Mine" and leave the list
        // empty, which would not show that the standalone server survives.
        TestSupport::await(_harness.state().removeSubscription(id));
        QCOMPARE(shownNames(model), QStringList{"Mine"});
        QCOMPARE(reset.count(), 0);
    }
};

QTEST_MAIN(TestServerFilterModel)
#include "tst_server_filter_model.moc"
