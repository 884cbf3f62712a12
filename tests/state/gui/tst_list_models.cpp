// The server and subscription lists as models: the row plan that turns one list into the
// next without a reset, the models under Qt's model checker while the state changes, the
// signals a latency, an import and a removal send, and the cost of one change at ten
// thousand servers.
#include "gui_state_fixture.h"

#include "http_test_server.h"
#include "l10n/app_localizations.h"
#include "state/gui/row_diff.h"
#include "state/gui/server_list_model.h"
#include "state/gui/subscription_list_model.h"
#include "task_wait.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

using namespace GuiStateFixture;

namespace {

// Every id that serversOf(sub, …) builds starts with this value: index 3 gives "s0000bbbb10-3".
// Tests that need a second subscription declare their own id.
const QString sub = QStringLiteral("s0000bbbb10");

// The index goes into the name, the port and the id, so two calls in one test must use ranges that
// don't overlap if names and ports are to stay apart. serversOf(other, 3, 2) gives "Server 2" to
// "Server 4" on ports 20002 to 20004. Ten thousand servers end at port 29999, still a valid port
// number.
QList<Profile> serversOf(const QString& subscriptionId, int count, int firstIndex = 0) {
    QList<Profile> out;
    for (int i = firstIndex; i < firstIndex + count; ++i) {
        out << server({.name = QStringLiteral("Server %1").arg(i),
                       .subscriptionId = subscriptionId,
                       .port = 20000 + i},
                      i);
    }
    return out;
}

// Reads the model's own rows rather than data(), so it shows the row order without depending on
// any role.
QStringList ids(const ServerListModel& model) {
    QStringList out;
    for (const ServerRow& row : model.rows()) {
        out << row.profileId;
    }
    return out;
}

// Applies a plan to a list of ids the way a model applies it to its rows.
QStringList applied(QStringList rows, const QList<RowDiff::Step>& steps, const QStringList& after) {
    // The order of the steps matters: each step's `first` is a position in the list as the earlier
    // steps left it, not in the original list.
    for (const RowDiff::Step& step : steps) {
        if (step.kind == RowDiff::Step::Kind::remove) {
            rows.remove(step.first, step.count);
        } else {
            // `source` is a position in `after`, where the new values come from. Inserting at
            // first + i keeps the block in its order: with first 0, source 0 and count 3, x, y and
            // z land in rows 0, 1 and 2 above a.
            for (int i = 0; i < step.count; ++i) {
                rows.insert(step.first + i, after.at(step.source + i));
            }
        }
    }
    return rows;
}

// Sums rows, not steps: one removal of three neighbouring rows counts as 3. The number of ranges
// is therefore checked separately in rowPlan().
int rowsTouched(const QList<RowDiff::Step>& steps, RowDiff::Step::Kind kind) {
    int count = 0;
    for (const RowDiff::Step& step : steps) {
        count += step.kind == kind ? step.count : 0;
    }
    return count;
}

} // namespace

class TestListModels : public QObject {
    Q_OBJECT
    Harness _harness;

private slots:
    // `removed` and `inserted` count rows, while `steps` counts contiguous ranges. The plan has no
    // kind for a move, so a moved row counts once as removed and once as inserted.
    void rowPlan_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("inserted");
        QTest::addColumn<int>("steps");
        const QStringList abcd{"a", "b", "c", "d"};
        QTest::newRow("unchanged → nothing") << abcd << abcd << 0 << 0 << 0;
        QTest::newRow("first fill → one insertion") << QStringList() << abcd << 0 << 4 << 1;
        QTest::newRow("all gone → one removal") << abcd << QStringList() << 4 << 0 << 1;
        QTest::newRow("three new at the top → one insertion")
            << abcd << QStringList{"x", "y", "z", "a", "b", "c", "d"} << 0 << 3 << 1;
        QTest::newRow("one in the middle removed")
            << abcd << QStringList{"a", "c", "d"} << 1 << 0 << 1;
        // a and c are not neighbours, since b stays between them, so one range cannot cover both.
        QTest::newRow("two apart removed → two ranges")
            << abcd << QStringList{"b", "d"} << 2 << 0 << 2;
        QTest::newRow("last moved to the top → one row moves")
            << abcd << QStringList{"d", "a", "b", "c"} << 1 << 1 << 2;
        // a, d and one of b and c can stay in place; only the other one has to be taken out and
        // put back.
        QTest::newRow("two swapped → one row moves")
            << abcd << QStringList{"a", "c", "b", "d"} << 1 << 1 << 2;
        // Only one row can stay, and one range each way is possible only if that row is at an end.
        // Keeping a, for instance, removes b, c, d together and inserts d, c, b together above it;
        // keeping b would split the removal in two.
        QTest::newRow("reversed → all but one move, one range each way")
            << abcd << QStringList{"d", "c", "b", "a"} << 3 << 3 << 2;
        // Keeping a and d, for instance, removes the neighbours b and c as one range and inserts c
        // and x as one range at the top. So c counts as both removed and inserted, b only as
        // removed and x only as inserted.
        QTest::newRow("replaced and reordered at once")
            << abcd << QStringList{"c", "x", "a", "d"} << 2 << 2 << 2;
    }
    void rowPlan() {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        const QList<RowDiff::Step> steps = RowDiff::plan(before, after);
        // Correctness comes first: the plan must really turn `before` into `after`. The counts
        // below then make sure it does so without touching more rows than needed, which a plan
        // that removes and refills everything would fail.
        QCOMPARE(applied(before, steps, after), after);
        QTEST(rowsTouched(steps, RowDiff::Step::Kind::remove), "removed");
        QTEST(rowsTouched(steps, RowDiff::Step::Kind::insert), "inserted");
        // The cast matches the int column, because QTEST needs both sides to have the same type
        // and size() returns a wider one.
        QTEST(int(steps.size()), "steps");
    }

    void serverModelUnderTheChecker() {
        QList<Profile> profiles = serversOf(sub, 3);
        const Profile mine = server({.name = QStringLiteral("Mine")}, 9);
        // Prepending shifts the positions: profiles.at(0) is now the standalone server, and at(1)
        // to at(3) are the subscription's servers with indexes 0 to 2.
        profiles.prepend(mine);
        _harness.start(profiles, {subscription(sub, QStringLiteral("Prov"))}, mine.id());
        ServerListModel& model = *_harness.view().servers();
        // The checker listens to the model's signals for the rest of the test and reports a broken
        // model rule as a test failure. It can be attached only after start(), which creates the
        // view that supplies the model.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Watches the whole test: the import, the removal and the changes of selection below must
        // all reach the model as row or data changes.
        QSignalSpy reset(&model, &QAbstractItemModel::modelAboutToBeReset);

        QCOMPARE(ids(model), (QStringList{mine.id(), profiles.at(1).id(), profiles.at(2).id(),
                                          profiles.at(3).id()}));
        const QModelIndex first = model.index(0);
        QCOMPARE(first.data(ServerListModel::NameRole).toString(), QStringLiteral("Mine"));
        QCOMPARE(first.data(ServerListModel::SelectedRole).toBool(), true);
        QVERIFY(!first.data(ServerListModel::LatencyRole).isValid());
        QCOMPARE(model.index(1).data(ServerListModel::SubscriptionTitleRole).toString(),
                 QStringLiteral("Prov"));
        QCOMPARE(model.index(1).data(ServerListModel::ProtocolRole).toString(),
                 QStringLiteral("VLESS"));

        // Created after the initial fill, so it counts only what the import inserts.
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QVERIFY(TestSupport::await(
                    _harness.state().importKey(QStringLiteral(
                        "vless://"
                        "11111111-2222-3333-4444-555555555555@127.0.0.1:7001?security=none#New")))
                    .ok);
        QCOMPARE(inserted.count(), 1);
        // The arguments of rowsInserted are parent, first and last, so 0 and 0 mean a single row
        // at the top.
        QCOMPARE(inserted.at(0).at(1).toInt(), 0);
        QCOMPARE(inserted.at(0).at(2).toInt(), 0);
        QCOMPARE(model.rowCount(), 5);
        QCOMPARE(model.index(0).data(ServerListModel::NameRole).toString(), QStringLiteral("New"));
        // The import selected the new server: the old selection's row let go of its mark.
        QCOMPARE(model.index(0).data(ServerListModel::SelectedRole).toBool(), true);
        QCOMPARE(model.index(1).data(ServerListModel::SelectedRole).toBool(), false);

        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        _harness.state().removeProfile(profiles.at(2).id());
        QCOMPARE(removed.count(), 1);
        // The import moved everything down by one: New, Mine, then the three subscription servers
        // in rows 2 to 4. The server removed here was therefore in row 3, and the one after it
        // takes over that row.
        QCOMPARE(removed.at(0).at(1).toInt(), 3);
        QCOMPARE(model.indexOf(profiles.at(3).id()), 3);
        QCOMPARE(model.indexOf(profiles.at(2).id()), -1);

        // Automatic selection on the subscription: its server loses the user's mark.
        TestSupport::await(_harness.state().switchToProfile(profiles.at(1)));
        // Checks that the mark is there first; otherwise the false expected after selectAuto()
        // would prove nothing.
        QCOMPARE(model.index(model.indexOf(profiles.at(1).id()))
                     .data(ServerListModel::SelectedRole)
                     .toBool(),
                 true);
        TestSupport::await(_harness.state().selectAuto(sub));
        QCOMPARE(model.index(model.indexOf(profiles.at(1).id()))
                     .data(ServerListModel::SelectedRole)
                     .toBool(),
                 false);
        QCOMPARE(reset.count(), 0);
    }

    void latencyChangesOneRowOnly() {
        const QList<Profile> profiles = serversOf(sub, 6);
        _harness.start(profiles, {subscription(sub, QStringLiteral("Prov"))}, profiles.at(0).id());
        ServerListModel& model = *_harness.view().servers();
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelAboutToBeReset);
        QSignalSpy structure(&model, &QAbstractItemModel::rowsAboutToBeInserted);
        // The checks follow without running the event loop, so the report has to reach the model
        // before this call returns.
        _harness.reportDelays({{profiles.at(4).id(), 42}});
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 4);
        QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 4);
        // The role list must hold the latency alone, so that a delegate bound to the row need not
        // read its other values again.
        QCOMPARE(changed.at(0).at(2).value<QList<int>>(), QList<int>{ServerListModel::LatencyRole});
        QCOMPARE(model.index(4).data(ServerListModel::LatencyRole), QVariant(42));
        // The same value again changes nothing.
        _harness.reportDelays({{profiles.at(4).id(), 42}});
        QCOMPARE(changed.count(), 1);
        QCOMPARE(reset.count(), 0);
        QCOMPARE(structure.count(), 0);
    }

    void probingMarksTheRowsWhileMeasuring() {
        // Ports on this machine that nobody listens on: every measurement fails fast.
        const QList<Profile> profiles = serversOf(sub, 3);
        _harness.start(profiles, {subscription(sub, QStringLiteral("Prov"))}, profiles.at(0).id());
        ServerListModel& model = *_harness.view().servers();
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        _harness.view().probeAll();
        // Read straight after probeAll(), before any events run: the rows must be marked by the
        // time the call returns, not when the first measurement begins.
        QCOMPARE(model.index(0).data(ServerListModel::ProbingRole).toBool(), true);
        QCOMPARE(model.index(2).data(ServerListModel::ProbingRole).toBool(), true);
        QTRY_VERIFY(!model.index(2).data(ServerListModel::ProbingRole).toBool());
        // -1 is what the row shows after a failed measurement, unlike the invalid value of a
        // server not measured yet. QTRY keeps the event loop running while it waits for the
        // results.
        QTRY_COMPARE(model.index(0).data(ServerListModel::LatencyRole), QVariant(-1));
        // Only a lower bound, because the number of signals depends on how the results happen to
        // be grouped.
        QVERIFY(changed.count() >= 3);
        // Measured again, each ends with the latency it had: the rows are marked and then
        // unmarked all the same, though no value changes.
        QTRY_VERIFY(!model.index(0).data(ServerListModel::ProbingRole).toBool());
        _harness.view().probeAll();
        // The rows still show -1 from the first run, so the probing mark is the only sign that a
        // new run has begun.
        for (int row = 0; row < 3; ++row) {
            QVERIFY(model.index(row).data(ServerListModel::ProbingRole).toBool());
        }
        for (int row = 0; row < 3; ++row) {
            QTRY_VERIFY(!model.index(row).data(ServerListModel::ProbingRole).toBool());
            QCOMPARE(model.index(row).data(ServerListModel::LatencyRole), QVariant(-1));
        }
    }

    void subscriptionModelFollowsTheState() {
        const QString other = QStringLiteral("s0000cccc10");
        // The model reports used traffic as the sum of both directions: 10 + 30 gives the 40
        // checked below, out of a total of 1000. The second subscription gets no figures, and its
        // used traffic must be invalid rather than 0.
        SubscriptionMeta meta;
        meta.uploadBytes = 10;
        meta.downloadBytes = 30;
        meta.totalBytes = 1000;
        QList<Profile> profiles = serversOf(sub, 2);
        // Starts at index 2 to continue the first subscription's numbering. The different sizes, 2
        // and 3, would reveal servers counted under the wrong row.
        profiles << serversOf(other, 3, 2);
        _harness.start(profiles,
                       {subscription(sub, QStringLiteral("Prov"), meta),
                        subscription(other, QStringLiteral("Other"))},
                       profiles.at(0).id(), true);
        SubscriptionListModel& model = *_harness.view().subscriptions();
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy reset(&model, &QAbstractItemModel::modelAboutToBeReset);
        QCOMPARE(model.rowCount(), 2);
        const QModelIndex first = model.index(0);
        QCOMPARE(first.data(SubscriptionListModel::TitleRole).toString(), QStringLiteral("Prov"));
        QCOMPARE(first.data(SubscriptionListModel::ServerCountRole).toInt(), 2);
        QCOMPARE(first.data(SubscriptionListModel::UsedRole), QVariant(qint64(40)));
        QCOMPARE(first.data(SubscriptionListModel::TotalRole), QVariant(qint64(1000)));
        QCOMPARE(first.data(SubscriptionListModel::SelectedRole).toBool(), true);
        QCOMPARE(model.index(1).data(SubscriptionListModel::ServerCountRole).toInt(), 3);
        QCOMPARE(model.index(1).data(SubscriptionListModel::SelectedRole).toBool(), false);
        QVERIFY(!model.index(1).data(SubscriptionListModel::UsedRole).isValid());

        // A refresh that cannot reach its server: refreshing while it runs, then the error.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // The result is kept rather than awaited at once, so that the refreshing mark can be seen
        // while the request is still pending. The address made by subscription() points to port 1
        // on this machine.
        auto refresh = _harness.state().refreshSubscription(other);
        QCOMPARE(model.index(1).data(SubscriptionListModel::RefreshingRole).toBool(), true);
        TestSupport::await(std::move(refresh));
        QCOMPARE(model.index(1).data(SubscriptionListModel::RefreshingRole).toBool(), false);
        QVERIFY(!model.index(1).data(SubscriptionListModel::LastErrorRole).toString().isEmpty());
        // At least one signal for the start of the refresh and one for its end; the exact split is
        // left open.
        QVERIFY(changed.count() >= 2);

        // A new subscription from a local server comes in at the top.
        HttpTestServer http;
        HttpTestServer::Response response;
        response.body =
            "vless://11111111-2222-3333-4444-555555555555@127.0.0.1:7100?security=none#N1";
        // The title comes from this response header, not from the address or from the server's
        // name N1.
        response.headers.append(qMakePair(QByteArray("profile-title"), QByteArray("Fresh")));
        http.route("/fresh", response);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QVERIFY(TestSupport::await(
                    _harness.state().importSubscription(http.url(QStringLiteral("/fresh"))))
                    .ok);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.index(0).data(SubscriptionListModel::TitleRole).toString(),
                 QStringLiteral("Fresh"));
        QCOMPARE(model.index(0).data(SubscriptionListModel::ServerCountRole).toInt(), 1);

        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        TestSupport::await(_harness.state().removeSubscription(other));
        QCOMPARE(removed.count(), 1);
        // Fresh and Prov are left: the import made it three rows, and this removal took one away.
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.indexOf(other), -1);
        QCOMPARE(reset.count(), 0);
    }

    void titlesFollowTheLanguage() {
        // Without a title or a host, a subscription is called by a word of the language.
        const Subscription untitled = subscription(sub, QString(), {}, QStringLiteral("nohost"));
        // Two servers of the same untitled subscription: both rows show its title, so both must
        // change with the language.
        const QList<Profile> profiles = serversOf(sub, 2);
        _harness.start(profiles, {untitled}, profiles.at(0).id());
        // The expected word is taken directly from the Russian texts, before the switch, so it
        // does not depend on the current language.
        const QString russian =
            untitled.displayTitle(AppLocalizations::forLocale(QStringLiteral("ru")));
        QSignalSpy servers(_harness.view().servers(), &QAbstractItemModel::dataChanged);
        QSignalSpy subscriptions(_harness.view().subscriptions(), &QAbstractItemModel::dataChanged);
        L10n::instance().setLanguage(AppLanguage::ru);
        // One signal for each server row, and the role list checked next holds the subscription
        // title alone: names and latencies do not depend on the language.
        QCOMPARE(servers.count(), 2);
        QCOMPARE(servers.at(0).at(2).value<QList<int>>(),
                 QList<int>{ServerListModel::SubscriptionTitleRole});
        QCOMPARE(_harness.view()
                     .servers()
                     ->index(1)
                     .data(ServerListModel::SubscriptionTitleRole)
                     .toString(),
                 russian);
        QCOMPARE(subscriptions.count(), 1);
        QCOMPARE(_harness.view()
                     .subscriptions()
                     ->index(0)
                     .data(SubscriptionListModel::TitleRole)
                     .toString(),
                 russian);
        // The language belongs to the whole process and the harness sets English only in its
        // constructor, so without this the later tests would run in Russian.
        L10n::instance().setLanguage(AppLanguage::en);
    }

    void rolesReachQmlDelegatesByName() {
        const QList<Profile> profiles = serversOf(sub, 2);
        _harness.start(profiles, {subscription(sub, QStringLiteral("Prov"))}, profiles.at(1).id());
        _harness.reportDelays({{profiles.at(0).id(), 64}});
        // Declared before the component and the created object, so it is destroyed after them.
        QQmlEngine engine;
        QQmlComponent component(&engine);
        // Required properties are filled from the model's roles by name, so a renamed or missing
        // role would break the delegate. `latency` is a var because a server without a measurement
        // gives undefined, which the text turns into "none".
        component.setData(R"(
import QtQml
Instantiator {
    delegate: QtObject {
        required property string profileId
        required property string name
        required property string subscriptionTitle
        required property var latency
        required property bool selected
        readonly property string text: profileId + "|" + name + "|" + subscriptionTitle + "|"
            + (latency === undefined ? "none" : latency) + "|" + selected
    }
}
)",
                          QUrl());
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        // The model is handed over during creation, so the Instantiator has its rows when the
        // count is read below.
        std::unique_ptr<QObject> rows(component.createWithInitialProperties(
            {{QStringLiteral("model"), QVariant::fromValue(_harness.view().servers())}}));
        QVERIFY2(rows, qPrintable(component.errorString()));
        QCOMPARE(rows->property("count").toInt(), 2);
        QStringList texts;
        for (int i = 0; i < 2; ++i) {
            QObject* row = nullptr;
            // Called by name through the meta-object, because Instantiator has no public C++ class
            // to call objectAt() on.
            QMetaObject::invokeMethod(rows.get(), "objectAt", Q_RETURN_ARG(QObject*, row),
                                      Q_ARG(int, i));
            QVERIFY(row);
            texts << row->property("text").toString();
        }
        QCOMPARE(texts,
                 (QStringList{profiles.at(0).id() + QStringLiteral("|Server 0|Prov|64|false"),
                              profiles.at(1).id() + QStringLiteral("|Server 1|Prov|none|true")}));
    }

    void tenThousandServers() {
        const int count = 10000;
        const QList<Profile> profiles = serversOf(sub, count);
        // Times every change notification from before the models see it until after the
        // view has recomputed: the listeners run in the order they connected.
        QElapsedTimer timer;
        // Written each time the view reports a change, so each qInfo below prints the time of the
        // latest change before it.
        qint64 lastChangeNs = 0;
        _harness.start(profiles, {subscription(sub, QStringLiteral("Prov"))}, profiles.at(0).id(),
                       false, [&](AppState& state) {
                           QObject::connect(&state, &AppState::changed, &state,
                                            [&] { timer.start(); });
                       });
        QObject::connect(&_harness.view(), &AppStateView::changed, &_harness.view(),
                         [&] { lastChangeNs = timer.nsecsElapsed(); });
        // The times are only printed. What the test enforces is the number of signals, which does
        // not depend on the machine's speed.
        ServerListModel& model = *_harness.view().servers();
        QCOMPARE(model.rowCount(), count);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelAboutToBeReset);

        _harness.reportDelays({{profiles.at(5000).id(), 33}});
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 5000);
        // Nanoseconds divided by 1e6 give milliseconds.
        qInfo("one latency at %d servers: %.2f ms in the view and its models", count,
              lastChangeNs / 1e6);

        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        _harness.state().removeProfile(profiles.at(7000).id());
        QCOMPARE(removed.count(), 1);
        QCOMPARE(model.rowCount(), count - 1);
        // The row after the removed one moves up from 7001 to 7000, so lookup by id must follow
        // the shift.
        QCOMPARE(model.indexOf(profiles.at(7001).id()), 7000);
        qInfo("one removal at %d servers: %.2f ms in the view and its models", count,
              lastChangeNs / 1e6);
        QCOMPARE(reset.count(), 0);
    }
};

// Runs the private slots as tests, with rowPlan_data() supplying the rows for rowPlan(). The
// include below is needed because the Q_OBJECT class is defined in this source file rather than in
// a header.
QTEST_MAIN(TestListModels)
#include "tst_list_models.moc"
