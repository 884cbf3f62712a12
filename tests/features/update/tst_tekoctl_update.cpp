// tekoctl update check / download as scripts run them: a real process, a stand-in update
// endpoint on a local HTTP server, a temporary folder of its own for the downloads.
// URLs inside raw string literals are written with JSON's "\/" escape: moc (Qt 6.4) takes
// "//" inside a raw string for a comment and then skips the test class.
#include "l10n/l10n.h"
#include "test_support.h"
#include "update_endpoint.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Pairs the result of one process run with the folder where the download tests look for the
// installer, because that folder is derived from the temporary directory given to the run.
struct Run {
    TestSupport::ProcessResult result;
    QString updatesFolder;
};

Run tekoctl(const QTemporaryDir& dir, const UpdateEndpoint& endpoint, const QStringList& args) {
    QProcessEnvironment env;
    env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("TEKO_API_BASE"), endpoint.apiBase());
    // On Unix the temporary folder is taken from TMPDIR, so the downloads land inside the test's
    // own directory and go away with it.
    env.insert(QStringLiteral("TMPDIR"), dir.filePath("tmp"));
    // mkpath also succeeds when the folder is already there, as it is in the second run of
    // download().
    QDir().mkpath(dir.filePath("tmp"));
    Run run;
    run.result = TestSupport::run(
        TestSupport::tekoctlPath(),
        QStringList{QStringLiteral("--data-dir"), dir.filePath("data")} + args, {}, env);
    // The path is computed here and not created. After a run that never got to a download the
    // folder may be absent, and listing it then gives an empty list.
    run.updatesFolder = QDir(dir.filePath("tmp")).filePath("updates");
    return run;
}

// The last line a run wrote to standard error (the log's lines come before it).
QByteArray lastErrorLine(const QByteArray& err) {
    // Splitting text that ends in a newline leaves an empty last piece: "a\nb\n" gives "a", "b"
    // and "". The loop drops such pieces so that "b" is the result.
    QList<QByteArray> lines = err.split('\n');
    while (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    // The list is empty when nothing was written, and last() must not be called on an empty list.
    return lines.isEmpty() ? QByteArray() : lines.last();
}

} // namespace

class TestTekoctlUpdate : public QObject {
    Q_OBJECT

private slots:
    void check_data() {
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<QByteArray>("out");
        QTest::newRow("available")
            << QByteArray(R"({"latest":"1.6.0","updateAvailable":true,"mandatory":false})")
            << QByteArray("latest\t1.6.0\navailable\tyes\nmandatory\tno\n");
        QTest::newRow("mandatory")
            << QByteArray(R"({"latest":"2.0.0","updateAvailable":true,"mandatory":true})")
            << QByteArray("latest\t2.0.0\navailable\tyes\nmandatory\tyes\n");
        // A missing version still prints its key and the tab, and missing flags print as "no", so
        // a script finds the same three lines for every answer.
        QTest::newRow("up to date, fields missing")
            << QByteArray("{}") << QByteArray("latest\t\navailable\tno\nmandatory\tno\n");
    }

    void check() {
        QFETCH(QByteArray, info);
        QTemporaryDir dir;
        UpdateEndpoint endpoint;
        endpoint.setInfo(info);
        const Run run = tekoctl(dir, endpoint, {"update", "check"});
        QCOMPARE(run.result.exitCode, 0);
        QTEST(run.result.out, "out");
        QCOMPARE(endpoint.infoRequests(), 1);
        // This machine's channel, and the build's version.
        QCOMPARE(endpoint.lastInfoQuery(), QStringLiteral("platform=linux&version=1.5.1"));
    }

    void checkAsksForTheChosenChannel() {
        QTemporaryDir dir;
        UpdateEndpoint endpoint;
        endpoint.setInfo("{}");
        // The option has to win over the machine's own channel, which check() shows to be linux.
        const Run run = tekoctl(dir, endpoint, {"update", "check", "--channel", "windows"});
        QCOMPARE(run.result.exitCode, 0);
        QCOMPARE(endpoint.lastInfoQuery(), QStringLiteral("platform=windows&version=1.5.1"));
    }

    void failedCheck_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("error");
        // The body is valid JSON here, so the status alone makes this row fail.
        QTest::newRow("HTTP 500") << 500 << QByteArray("{}") << QByteArray("Exception: HTTP 500");
        QTest::newRow("not JSON") << 200 << QByteArray("<html>")
                                  << QByteArray("Exception: update info: not JSON");
    }

    void failedCheck() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QTemporaryDir dir;
        UpdateEndpoint endpoint;
        endpoint.setInfo(body, status);
        // Both actions begin with the same info request, so a bad answer must end them with the
        // same code and the same last error line.
        for (const char* action : {"check", "download"}) {
            const Run run = tekoctl(dir, endpoint, {"update", action, "--channel", "windows"});
            QCOMPARE(run.result.exitCode, 1);
            // Standard output stays empty on failure, so a script that reads it never takes an
            // error text for a result.
            QCOMPARE(run.result.out, QByteArray());
            QTEST(lastErrorLine(run.result.err), "error");
        }
    }

    void download() {
        QTemporaryDir dir;
        UpdateEndpoint endpoint;
        const QByteArray installer(100000, 'i');
        const QString url = endpoint.serveFile("TekoVPN-Setup.exe", installer);
        // The name carries a parent folder on purpose. The file is expected directly in the
        // updates folder, so the "../" has to be dropped before saving. The digest is taken from
        // the very bytes being served, so verification passes.
        endpoint.setInfo(QByteArray(R"({"latest":"1.6.0","updateAvailable":true,"download":)"
                                    R"({"url":")") +
                         url.toUtf8() + R"(","name":"../TekoVPN-Setup.exe","sha256":")" +
                         UpdateEndpoint::sha256(installer).toUtf8() + "\"}}");
        Run run = tekoctl(dir, endpoint, {"update", "download", "--channel", "windows"});
        QCOMPARE(run.result.exitCode, 0);
        const QString path = QDir(run.updatesFolder).filePath("TekoVPN-Setup.exe");
        QCOMPARE(run.result.out, "installer\t" + path.toUtf8() + "\n");
        QCOMPARE(TestSupport::readAll(path), installer);
        // One entry means that no partial file was left next to the installer.
        QCOMPARE(QDir(run.updatesFolder).entryList(QDir::Files), QStringList{"TekoVPN-Setup.exe"});

        // The verified file is reused.
        run = tekoctl(dir, endpoint, {"update", "download", "--channel", "windows"});
        QCOMPARE(run.result.exitCode, 0);
        QCOMPARE(run.result.out, "installer\t" + path.toUtf8() + "\n");
        QCOMPARE(endpoint.fileRequests("TekoVPN-Setup.exe"), 1);
    }

    void failedDownload_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("corrupt");
        QTest::addColumn<QString>("error");
        // The expected texts come from this process's own L10n, so the rows hold only while
        // tekoctl writes its errors in the same language.
        const AppLocalizations& s = L10n::instance().s();
        QTest::newRow("digest mismatch") << 200 << true << s.updateFileCorrupted();
        QTest::newRow("HTTP 404") << 404 << false << s.updateDownloadHttp(404);
    }

    void failedDownload() {
        QFETCH(int, status);
        QFETCH(bool, corrupt);
        QFETCH(QString, error);
        QTemporaryDir dir;
        UpdateEndpoint endpoint;
        const QByteArray installer(50000, 'i');
        HttpTestServer::Response response;
        response.status = status;
        const QString url = endpoint.serveFile("x.exe", installer, response);
        // In the corrupt row the transfer itself succeeds and the announced digest belongs to
        // other bytes, so the failure can come only from the comparison.
        const QString digest = UpdateEndpoint::sha256(corrupt ? "other" : installer);
        // updateAvailable is left out, and the expected errors still come from the transfer: the
        // command tries the download without that flag.
        endpoint.setInfo(QByteArray(R"({"latest":"1.6.0","download":{"url":")") + url.toUtf8() +
                         R"(","name":"x.exe","sha256":")" + digest.toUtf8() + "\"}}");
        const Run run = tekoctl(dir, endpoint, {"update", "download", "--channel", "windows"});
        QCOMPARE(run.result.exitCode, 1);
        QCOMPARE(run.result.out, QByteArray());
        QCOMPARE(lastErrorLine(run.result.err), error.toUtf8());
        QCOMPARE(QDir(run.updatesFolder).entryList(QDir::Files), QStringList());
    }

    void noInstallerToVerify_data() {
        QTest::addColumn<QStringList>("channel");
        QTest::addColumn<bool>("digest");
        // The digest is present in this row, so the linux channel alone is what rules out the
        // installer.
        QTest::newRow("this machine's channel") << QStringList() << true;
        QTest::newRow("windows, no digest") << QStringList{"--channel", "windows"} << false;
    }

    void noInstallerToVerify() {
        QFETCH(QStringList, channel);
        QFETCH(bool, digest);
        QTemporaryDir dir;
        UpdateEndpoint endpoint;
        const QByteArray installer(5000, 'i');
        const QString url = endpoint.serveFile("x.exe", installer);
        // The release address is only printed and compared, never opened. JSON turns "\/" back
        // into "/", which is why the expected output has plain slashes.
        endpoint.setInfo(
            QByteArray(R"({"latest":"1.6.0","releaseUrl":"http:\/\/127.0.0.1:1\/r","download":)"
                       R"({"url":")") +
            url.toUtf8() + R"(","name":"x.exe")" +
            (digest ? R"(,"sha256":")" + UpdateEndpoint::sha256(installer).toUtf8() + "\"" : "") +
            "}}");
        const Run run = tekoctl(dir, endpoint, QStringList{"update", "download"} + channel);
        QCOMPARE(run.result.exitCode, 1);
        // The exit code is 1 although something useful is printed. The first word, "page" or
        // "installer", tells a script what it was given.
        QCOMPARE(run.result.out, QByteArray("page\thttp://127.0.0.1:1/r\n"));
        QCOMPARE(endpoint.fileRequests("x.exe"), 0);
    }

    void usage_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no action") << QStringList{"update"};
        QTest::newRow("unknown action") << QStringList{"update", "install"};
        QTest::newRow("unknown channel") << QStringList{"update", "check", "--channel", "mac"};
        QTest::newRow("channel without a value") << QStringList{"update", "check", "--channel"};
        QTest::newRow("two actions") << QStringList{"update", "check", "download"};
    }

    void usage() {
        QFETCH(QStringList, args);
        QTemporaryDir dir;
        UpdateEndpoint endpoint;
        const Run run = tekoctl(dir, endpoint, args);
        // Code 2 marks a wrong command line, apart from 1 for a check or download that failed.
        QCOMPARE(run.result.exitCode, 2);
        QCOMPARE(run.result.out, QByteArray());
        // The endpoint is running and reachable, so a count of zero shows that the arguments are
        // refused before any request goes out.
        QCOMPARE(endpoint.infoRequests(), 0);
    }
};

// The guiless main creates a QCoreApplication, so the test runs without a display. The moc output
// is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestTekoctlUpdate)
#include "tst_tekoctl_update.moc"
