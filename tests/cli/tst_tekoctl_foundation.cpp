// tekoctl store / language as a user runs them: a real process on a real data folder, also
// one that cannot be written.
#include "test_support.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

using TestSupport::readAll;
using TestSupport::writeFile;

namespace {
// Runs tekoctl as a separate process and judges it by its exit code, its two output streams and
// the files it leaves. Ordinary runs go through this helper, which fixes the locale and the
// preferred languages, German unless the caller says otherwise; the full-disk case has its own
// launcher because the limit has to be set inside the child. Tests with a _data method run once
// per row, each time in a new temporary folder, so rows cannot affect each other. Several runs
// within one row share the folder and show what survives from one process to the next.
TestSupport::ProcessResult tekoctl(const QString& dataDir, const QStringList& args,
                                   const QByteArray& languages = "de") {
    QProcessEnvironment env;
    // The platform's preferred languages come from LANGUAGE on Linux.
    env.insert(QStringLiteral("LANGUAGE"), QString::fromLatin1(languages));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return TestSupport::run(TestSupport::tekoctlPath(),
                            QStringList{QStringLiteral("--data-dir"), dataDir} + args, {}, env);
}

#ifdef Q_OS_UNIX
// tekoctl with the file size limit of a nearly full disk: files may grow to `limit` bytes,
// and a write beyond fails (EFBIG) instead of ending the process.
TestSupport::ProcessResult tekoctlWithSizeLimit(const QString& dataDir, const QStringList& args,
                                                rlim_t limit) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(env);
    // The modifier runs in the child between fork and exec, so the limit binds tekoctl and not the
    // test itself.
    process.setChildProcessModifier([limit] {
        // By default SIGXFSZ ends the process that writes too far. An ignored signal stays ignored
        // across exec, so in tekoctl the write fails with EFBIG instead.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit size{};
        ::getrlimit(RLIMIT_FSIZE, &size);
        // Only the soft limit changes; the hard limit read just before is passed back as it was.
        size.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &size);
    });
    process.start(TestSupport::tekoctlPath(),
                  QStringList{QStringLiteral("--data-dir"), dataDir} + args);
    TestSupport::ProcessResult result;
    // On a timeout the process is killed and reaped, and the caller gets the result without any
    // output filled in.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    // A crash becomes -1, so it cannot pass for one of the exit codes the tests expect.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}
#endif
} // namespace

class TestTekoctlFoundation : public QObject {
    Q_OBJECT

private slots:
    void storeCommand_data() {
        QTest::addColumn<QByteArray>("content"); // null: no file yet
        QTest::addColumn<QByteArray>("printed");
        QTest::addColumn<QByteArray>("stderrPrefix");
        QTest::newRow("fresh folder") << QByteArray() << QByteArray("{}\n") << QByteArray();
        // The number under "n" is dropped while "b" stays ahead of "a", so the output is not
        // sorted by key.
        QTest::newRow("filtered values, order kept") << QByteArray(R"({"b":true,"n":3,"a":"x"})")
                                                     << QByteArray(R"({"b":true,"a":"x"})"
                                                                   "\n")
                                                     << QByteArray();
        QTest::newRow("broken store repaired, entry on stderr")
            << QByteArray("{oops") << QByteArray("{}\n")
            << QByteArray("✗ Хранилище не читается, начинаем с чистого листа: ");
    }

    void storeCommand() {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, printed);
        QFETCH(QByteArray, stderrPrefix);
        QTemporaryDir dir;
        // Only a null array means that no file is written; an empty but non-null one would create
        // an empty store file.
        if (!content.isNull()) {
            writeFile(dir.filePath(QStringLiteral("teko_store.json")), content);
        }
        const auto result = tekoctl(dir.path(), {QStringLiteral("store")});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out, printed);
        // The empty case needs its own exact comparison, because startsWith() is true for any text
        // when the prefix is empty. In the other case mid(11) skips the time stamp: a bracket, the
        // eight characters of HH:mm:ss, a bracket and a space.
        if (stderrPrefix.isEmpty()) {
            QCOMPARE(result.err, QByteArray());
        } else {
            // "[HH:mm:ss] " then the message, one line.
            QVERIFY2(result.err.mid(11).startsWith(stderrPrefix), result.err.constData());
            QVERIFY(result.err.startsWith('['));
            QCOMPARE(result.err.count('\n'), 1);
        }
        // Printing the store also has to leave a file behind, even in a fresh folder.
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("teko_store.json"))));
    }

    // Builds the old storage file by hand. The literals are split after each \x escape because "a"
    // and "e" are hex digits: written in one piece, "\x0ca" would be read as a single, longer
    // escape.
    void migratesLegacyStore() {
        QTemporaryDir dir;
        // One record: key "app_language", text value "en".
        const QByteArray records = QByteArray("\x0c"
                                              "app_language") +
                                   QByteArray("\x03\x02"
                                              "en");
        // The records take 17 bytes: 1 + 12 for the key with its length, then 1 + 3 for the value,
        // whose 3 bytes are the inner length 2 and "en". That 17 goes in front as one byte.
        const QByteArray content = QByteArray(1, char(records.size())) + records;
        QByteArray file(4, '\0');
        // The content is now 18 bytes long, written as a four-byte little-endian number: 18, 0, 0,
        // 0.
        file[0] = char(content.size());
        writeFile(dir.filePath(QStringLiteral("mmkv/mmkv.default")), file + content);
        const auto result = tekoctl(dir.path(), {QStringLiteral("store")});
        QCOMPARE(result.out, QByteArray(R"({"app_language":"en"})"
                                        "\n"));
        QVERIFY2(result.err.contains("ℹ Данные перенесены из MMKV: 1 ключей"),
                 result.err.constData());
        // A second process has to get the moved value through the usual command, not only as raw
        // store text.
        QCOMPARE(tekoctl(dir.path(), {QStringLiteral("language")}).out, QByteArray("en\n"));
    }

    void languageCommand_data() {
        QTest::addColumn<QByteArray>("systemLanguages");
        QTest::addColumn<QStringList>("steps"); // each step's argument, "" for none
        QTest::addColumn<QStringList>("printed");
        QTest::addColumn<QByteArray>("storeAfter");
        // Neither German nor Kazakh is printed as such; the expected answer for this list is "ru",
        // and asking stores nothing.
        QTest::newRow("system german then kazakh")
            << QByteArray("de:kk") << QStringList{""} << QStringList{"ru"} << QByteArray("{}");
        // German is passed over and English comes before Russian in the list, so "en" wins.
        QTest::newRow("system english first")
            << QByteArray("de:en:ru") << QStringList{""} << QStringList{"en"} << QByteArray("{}");
        // "ru" is saved and read back by the next step; "system" then removes the choice, so the
        // last two steps answer "en" from the system and the store ends as "{}".
        QTest::newRow("choose ru, then back to system")
            << QByteArray("en") << QStringList{"ru", "", "system", ""}
            << QStringList{"ru", "ru", "en", "en"} << QByteArray("{}");
        QTest::newRow("choose en stays after restart")
            << QByteArray("ru") << QStringList{"en", ""} << QStringList{"en", "en"}
            << QByteArray(R"({"app_language":"en"})");
    }

    void languageCommand() {
        QFETCH(QByteArray, systemLanguages);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, printed);
        QFETCH(QByteArray, storeAfter);
        QTemporaryDir dir;
        // Each step is a new process on the same folder, so a choice reaches the next step only
        // through the saved store. printed needs one entry for every step.
        for (qsizetype i = 0; i < steps.size(); ++i) {
            QStringList args{QStringLiteral("language")};
            if (!steps[i].isEmpty()) {
                args << steps[i];
            }
            const auto result = tekoctl(dir.path(), args, systemLanguages);
            QCOMPARE(result.exitCode, 0);
            QCOMPARE(result.out, printed[i].toUtf8() + '\n');
        }
        QCOMPARE(readAll(dir.filePath(QStringLiteral("teko_store.json"))), storeAfter);
    }

    // A change that cannot be saved fails the command with the reason: nothing claims the
    // change, exit code 1, the old store file untouched and no temporary file left. The
    // fixtures stop writes for root as well.
    void failedSaveFailsTheCommand_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("printed"); // the start of stdout
        QTest::addColumn<QByteArray>("reason");  // in stdout or stderr
        // The name alone is 3000 characters, so a store holding this link cannot fit into the 1024
        // bytes allowed in the full-disk row.
        const QString longLink =
            QStringLiteral("vless://11111111-2222-3333-4444-555555555555@127.0.0.1:443"
                           "?security=none&type=tcp#") +
            QString(3000, QLatin1Char('n'));
        QTest::newRow("import into a folder under a file")
            << "under a file" << QStringList{"import", longLink}
            << QByteArray("Couldn't save the settings: Cannot create folder ")
            << QByteArray(std::strerror(ENOTDIR));
        // The empty prefix matches any output, so this row leaves the start of stdout open; the
        // reason is searched for in both streams.
        QTest::newRow("language into a folder under a file")
            << "under a file" << QStringList{"language", "ru"} << QByteArray()
            << QByteArray(std::strerror(ENOTDIR));
#ifdef Q_OS_UNIX
        QTest::newRow("import on a full disk")
            << "size limit" << QStringList{"import", longLink}
            << QByteArray("Couldn't save the settings: Cannot write ")
            << QByteArray(std::strerror(EFBIG));
#endif
    }

    void failedSaveFailsTheCommand() {
        QFETCH(QString, fixture);
        QFETCH(QStringList, args);
        QFETCH(QByteArray, printed);
        QFETCH(QByteArray, reason);
        QTemporaryDir dir;
        TestSupport::ProcessResult result;
        QString dataDir;
        if (fixture == QLatin1String("under a file")) {
            writeFile(dir.filePath(QStringLiteral("file")), "not a folder");
            dataDir = dir.filePath(QStringLiteral("file/data"));
            result = tekoctl(dataDir, args, "en");
        } else {
#ifdef Q_OS_UNIX
            dataDir = dir.path();
            // A run without the limit first creates the "{}" store, which gives the later check an
            // old file that must stay unchanged.
            QCOMPARE(tekoctl(dataDir, {QStringLiteral("store")}).exitCode, 0);
            result = tekoctlWithSizeLimit(dataDir, args, 1024);
#endif
        }
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.out.startsWith(printed), result.out.constData());
        QVERIFY2((result.out + result.err).contains(reason), (result.out + result.err).constData());
        QVERIFY2(!result.out.contains("Added"), result.out.constData());
        // The log entry on stderr is expected in Russian even though these runs ask for English.
        QVERIFY2(result.err.contains("✗ Не удалось сохранить настройки: "), result.err.constData());
        if (fixture == QLatin1String("size limit")) {
            QCOMPARE(readAll(dir.filePath(QStringLiteral("teko_store.json"))), QByteArray("{}"));
        }
        // The pattern needs a dot after "json", so it finds files named after the store but not
        // the store itself.
        QCOMPARE(QDir(dir.path())
                     .entryList({QStringLiteral("teko_store.json.*")}, QDir::Files | QDir::System),
                 QStringList());
        // In the size limit row there is no such file, and the read is expected to give nothing.
        QCOMPARE(readAll(dir.filePath(QStringLiteral("file"))),
                 fixture == QLatin1String("under a file") ? QByteArray("not a folder")
                                                          : QByteArray());
    }

    void badUsage_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no command") << QStringList{};
        QTest::newRow("unknown command") << QStringList{"frobnicate"};
        // "de" is a real language code but not one the command accepts, although it may stand in
        // the system's list.
        QTest::newRow("unknown language") << QStringList{"language", "de"};
        QTest::newRow("two languages") << QStringList{"language", "ru", "en"};
        QTest::newRow("store takes nothing") << QStringList{"store", "x"};
        QTest::newRow("unknown option") << QStringList{"--verbose", "store"};
    }

    void badUsage() {
        QFETCH(QStringList, args);
        QTemporaryDir dir;
        const auto result = tekoctl(dir.path(), args);
        // Wrong usage has its own exit code, 2, apart from the 1 of a save that failed.
        QCOMPARE(result.exitCode, 2);
        QVERIFY2(result.err.contains("usage: tekoctl"), result.err.constData());
        QCOMPARE(result.out, QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestTekoctlFoundation)
#include "tst_tekoctl_foundation.moc"
