// tekoctl store / language as a user runs them: a real process on a real data folder.
#include "test_support.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using TestSupport::readAll;
using TestSupport::writeFile;

namespace {
TestSupport::ProcessResult tekoctl(const QString& dataDir, const QStringList& args,
                                   const QByteArray& languages = "de") {
    QProcessEnvironment env;
    // The platform's preferred languages come from LANGUAGE on Linux.
    env.insert(QStringLiteral("LANGUAGE"), QString::fromLatin1(languages));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return TestSupport::run(TestSupport::tekoctlPath(),
                            QStringList{QStringLiteral("--data-dir"), dataDir} + args, {}, env);
}
} // namespace

class TestTekoctlFoundation : public QObject {
    Q_OBJECT

private slots:
    void storeCommand_data() {
        QTest::addColumn<QByteArray>("content"); // null: no file yet
        QTest::addColumn<QByteArray>("printed");
        QTest::addColumn<QByteArray>("stderrPrefix");
        QTest::newRow("fresh folder") << QByteArray() << QByteArray("{}\n") << QByteArray();
        QTest::newRow("filtered values, order kept")
            << QByteArray(R"({"b":true,"n":3,"a":"x"})") << QByteArray(R"({"b":true,"a":"x"})" "\n") << QByteArray();
        QTest::newRow("broken store repaired, entry on stderr")
            << QByteArray("{oops") << QByteArray("{}\n")
            << QByteArray("✗ Хранилище не читается, начинаем с чистого листа: ");
    }

    void storeCommand() {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, printed);
        QFETCH(QByteArray, stderrPrefix);
        QTemporaryDir dir;
        if (!content.isNull()) {
            writeFile(dir.filePath(QStringLiteral("teko_store.json")), content);
        }
        const auto result = tekoctl(dir.path(), {QStringLiteral("store")});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out, printed);
        if (stderrPrefix.isEmpty()) {
            QCOMPARE(result.err, QByteArray());
        } else {
            // "[HH:mm:ss] " then the message, one line.
            QVERIFY2(result.err.mid(11).startsWith(stderrPrefix), result.err.constData());
            QVERIFY(result.err.startsWith('['));
            QCOMPARE(result.err.count('\n'), 1);
        }
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("teko_store.json"))));
    }

    void migratesLegacyStore() {
        QTemporaryDir dir;
        // One record: key "app_language", text value "en".
        const QByteArray records = QByteArray("\x0c" "app_language") + QByteArray("\x03\x02" "en");
        const QByteArray content = QByteArray(1, char(records.size())) + records;
        QByteArray file(4, '\0');
        file[0] = char(content.size());
        writeFile(dir.filePath(QStringLiteral("mmkv/mmkv.default")), file + content);
        const auto result = tekoctl(dir.path(), {QStringLiteral("store")});
        QCOMPARE(result.out, QByteArray(R"({"app_language":"en"})" "\n"));
        QVERIFY2(result.err.contains("ℹ Данные перенесены из MMKV: 1 ключей"), result.err.constData());
        QCOMPARE(tekoctl(dir.path(), {QStringLiteral("language")}).out, QByteArray("en\n"));
    }

    void languageCommand_data() {
        QTest::addColumn<QByteArray>("systemLanguages");
        QTest::addColumn<QStringList>("steps"); // each step's argument, "" for none
        QTest::addColumn<QStringList>("printed");
        QTest::addColumn<QByteArray>("storeAfter");
        QTest::newRow("system german then kazakh") << QByteArray("de:kk") << QStringList{""} << QStringList{"ru"} << QByteArray("{}");
        QTest::newRow("system english first") << QByteArray("de:en:ru") << QStringList{""} << QStringList{"en"} << QByteArray("{}");
        QTest::newRow("choose ru, then back to system")
            << QByteArray("en") << QStringList{"ru", "", "system", ""} << QStringList{"ru", "ru", "en", "en"}
            << QByteArray("{}");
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

    void badUsage_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no command") << QStringList{};
        QTest::newRow("unknown command") << QStringList{"frobnicate"};
        QTest::newRow("unknown language") << QStringList{"language", "de"};
        QTest::newRow("two languages") << QStringList{"language", "ru", "en"};
        QTest::newRow("store takes nothing") << QStringList{"store", "x"};
        QTest::newRow("unknown option") << QStringList{"--verbose", "store"};
    }

    void badUsage() {
        QFETCH(QStringList, args);
        QTemporaryDir dir;
        const auto result = tekoctl(dir.path(), args);
        QCOMPARE(result.exitCode, 2);
        QVERIFY2(result.err.contains("usage: tekoctl"), result.err.constData());
        QCOMPARE(result.out, QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestTekoctlFoundation)
#include "tst_tekoctl_foundation.moc"
