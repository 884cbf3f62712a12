// tekoctl account status / login / sync / logout as separate runs against the stand-in
// service, with the token in a private keyring between them.
#include "account_fixture.h"
#include "private_keyring.h"
#include "test_support.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace AccountFixture;
using TestSupport::ProcessResult;

// Runs the command-line program once per step, each in its own process, and compares its exit code
// and output with what the local account service knows. The data directory, keyring and service
// are shared by the test functions, and they carry the state from one run to the next. The long
// round has to begin signed out and ends with a logout, so the functions after it start from a
// signed-out account too.
class TestTekoctlAccount : public QObject {
    Q_OBJECT
    QTemporaryDir _data;
    std::unique_ptr<PrivateKeyring> _keyring;
    AccountService _service;

    // Starts from the keyring's environment, so it needs initTestCase() to have created _keyring.
    // Every call passes the same data directory and service addresses, which lets one run see what
    // an earlier one stored.
    ProcessResult account(const QString& what) {
        QProcessEnvironment env = _keyring->environment();
        env.insert("TEKO_API_BASE", _service.apiBase());
        env.insert("TEKO_CONSOLE_BASE", _service.consoleBase());
        env.insert("TEKO_DATA_DIR", _data.path());
        env.insert("TEKO_BROWSER", "true");
        env.insert("LANGUAGE", "en");
        return TestSupport::run(TestSupport::tekoctlPath(), {"account", what}, {}, env, 60000);
    }

private slots:
    void initTestCase() {
        if (!PrivateKeyring::available()) {
            QSKIP("gnome-keyring-daemon or dbus-daemon is not installed (scripts/deps.sh)");
        }
        _keyring = std::make_unique<PrivateKeyring>();
        QVERIFY2(_keyring->start(), qPrintable(_keyring->error()));
        _service.setPendingPolls(1);
        // Key 5 has two names and key 6 has one; the count expected for key 5 after the sync rests
        // on this.
        _service.addKey(key(5, {"A", "B"}));
        _service.addKey(key(6, {"C"}));
    }

    void theWholeRound() {
        ProcessResult run = account("status");
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QByteArray("signed out\n"));

        run = account("login");
        QVERIFY2(run.exitCode == 0, run.err.constData());
        const QStringList lines = QString::fromUtf8(run.out).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        // The base address is escaped because its dots would otherwise match any character.
        const QRegularExpression open(
            "^open: " + QRegularExpression::escape(_service.consoleBase()) +
            "/app-login\\?challenge=[A-Za-z0-9_-]{43}&desktop=1$");
        QVERIFY2(open.match(lines.at(0)).hasMatch(), qPrintable(lines.at(0)));
        QCOMPARE(lines.at(1), QString("signed in\tTest User"));
        // Kept for two later checks: the search through the data directory and the header of the
        // logout request.
        const QString token = _service.tokens().last();

        run = account("status");
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(QString::fromUtf8(run.out), "signed in\tTest User\nkey\t5\t" +
                                                 _service.subscriptionUrl(5) + "\nkey\t6\t" +
                                                 _service.subscriptionUrl(6) + "\n");

        run = account("sync");
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QByteArray("subscriptions: 2\n"));
        _service.removeKey(6);
        run = account("sync");
        QCOMPARE(run.out, QByteArray("subscriptions: 1\n"));
        // The servers of the remaining key are the program's servers now.
        run = TestSupport::run(TestSupport::tekoctlPath(), {"--data-dir", _data.path(), "list"});
        const QString id5 = Subscription::idForUrl(_service.subscriptionUrl(5));
        const QString id6 = Subscription::idForUrl(_service.subscriptionUrl(6));
        const QStringList subs =
            QString::fromUtf8(run.out).split('\n').filter(QRegularExpression("^sub\t"));
        QCOMPARE(subs.size(), 1);
        // The 2 is the server count of key 5, which was added with A and B.
        QVERIFY2(subs.first().startsWith("sub\t" + id5 + "\t") && subs.first().contains("\t2\t"),
                 qPrintable(subs.first()));
        QVERIFY(!run.out.contains(id6.toUtf8()));

        // The token is in the keyring only.
        for (const QString& name : QDir(_data.path()).entryList(QDir::Files | QDir::Hidden)) {
            QVERIFY2(
                !TestSupport::readAll(QDir(_data.path()).filePath(name)).contains(token.toUtf8()),
                qPrintable(name));
        }

        run = account("logout");
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QByteArray());
        // The logout run is a new process, so this header shows that it got back the token issued
        // at login.
        QCOMPARE(_service.requestsTo("/api/app/logout").last().header("Authorization"),
                 "Bearer " + token.toUtf8());
        run = account("status");
        QCOMPARE(run.out, QByteArray("signed out\n"));
        run = account("sync");
        QCOMPARE(run.out, QByteArray("subscriptions: 0\n"));
    }

    void failedSignInGoesToStandardError() {
        HttpTestServer::Response failure;
        failure.status = 410;
        failure.body = R"({"message":"Link expired"})";
        _service.script("/api/app/auth/poll", failure);
        const ProcessResult run = account("login");
        // Reset before the checks, because a failing QCOMPARE returns from the function at once
        // and would leave the scripted answer in the shared service.
        _service.script("/api/app/auth/poll", std::nullopt);
        QCOMPARE(run.exitCode, 1);
        // The address is printed before the poll fails, so it stays on standard output while the
        // reason goes to standard error.
        QVERIFY(run.out.startsWith("open: "));
        QVERIFY(!run.out.contains("signed in"));
        QVERIFY2(run.err.endsWith("Link expired\n"), run.err.constData());
    }

    void badArgumentsAreAUsageError() {
        const ProcessResult run = account("dance");
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.err.contains("account status|login|sync|logout"));
    }
};

QTEST_GUILESS_MAIN(TestTekoctlAccount)
#include "tst_tekoctl_account.moc"
