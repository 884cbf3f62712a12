// The settings store: loading, repairing, writing through, and never leaving a torn file.
#include "storage/kv_store.h"
#include "test_support.h"
#include "utils/errors.h"
#include "utils/json_writer.h"
#include "utils/logger.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using TestSupport::readAll;
using TestSupport::writeFile;

namespace {

QString dump(const KvStore& store) {
    return QString::fromUtf8(store.encode());
}

QStringList logMessages() {
    QStringList out;
    for (const VpnLogEntry& entry : vpnLogBuffer().entries()) {
        out << entry.message();
    }
    return out;
}

} // namespace

class TestKvStore : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;
    QString _file;

private slots:
    void init() {
        vpnLogBuffer().clear();
        QDir(_dir.path()).removeRecursively();
        QDir().mkpath(_dir.path());
        _file = _dir.filePath(QStringLiteral("teko_store.json"));
    }

    // Must run before anything calls init: the accessor refuses to hand out a store.
    void instanceBeforeInit() {
        QVERIFY(!KvStore::isInitialized());
        try {
            KvStore::instance();
            QFAIL("no error before init");
        } catch (const StateError& error) {
            QCOMPARE(error.text(), QStringLiteral("KvStore.init() не вызван"));
        }
    }

    void open_data() {
        QTest::addColumn<QByteArray>("content"); // null: no file
        QTest::addColumn<QString>("memory");     // the map after opening
        QTest::addColumn<QByteArray>("fileAfter");
        QTest::addColumn<QByteArray>("brokenAfter"); // null: no .broken file
        QTest::addColumn<QString>("logged");         // prefix of the one log entry, or empty

        QTest::newRow("first start") << QByteArray() << "{}" << QByteArray("{}") << QByteArray() << "";
        QTest::newRow("array moved aside silently")
            << QByteArray("[]") << "{}" << QByteArray("{}") << QByteArray("[]") << "";
        QTest::newRow("not JSON moved aside with an entry")
            << QByteArray("{\"a\":") << "{}" << QByteArray("{}") << QByteArray("{\"a\":")
            << "✗ Хранилище не читается, начинаем с чистого листа: ";
        QTest::newRow("invalid UTF-8 is unreadable")
            << QByteArray("{\"a\":\"\xff\xfe\"}") << "{}" << QByteArray("{}")
            << QByteArray("{\"a\":\"\xff\xfe\"}") << "✗ Хранилище не читается, начинаем с чистого листа: ";
        QTest::newRow("empty file is unreadable")
            << QByteArray("") << "{}" << QByteArray("{}") << QByteArray("")
            << "✗ Хранилище не читается, начинаем с чистого листа: ";
        const QByteArray mixed = R"({"n":1,"s":"text","b":true,"z":null,"a":[1],"o":{"k":"v"},"f":false})";
        QTest::newRow("only text and booleans are kept, nothing written")
            << mixed << R"({"s":"text","b":true,"f":false})" << mixed << QByteArray() << "";
        QTest::newRow("order and unicode kept")
            << QByteArray(R"({"z":"последний","a":"😀"})") << R"({"z":"последний","a":"😀"})"
            << QByteArray(R"({"z":"последний","a":"😀"})") << QByteArray() << "";
    }

    void open() {
        QFETCH(QByteArray, content);
        QFETCH(QString, memory);
        QFETCH(QByteArray, fileAfter);
        QFETCH(QByteArray, brokenAfter);
        QFETCH(QString, logged);
        if (!content.isNull()) {
            writeFile(_file, content);
        }
        // An older .broken file is replaced by the new one.
        writeFile(_file + QStringLiteral(".broken"), "old broken");
        const auto store = KvStore::open(_file, {});
        QCOMPARE(dump(*store), memory);
        QCOMPARE(readAll(_file), fileAfter);
        QCOMPARE(readAll(_file + QStringLiteral(".broken")),
                 brokenAfter.isNull() ? QByteArray("old broken") : brokenAfter);
        const QStringList log = logMessages();
        if (logged.isEmpty()) {
            QCOMPARE(log, QStringList());
        } else {
            QCOMPARE(log.size(), 1);
            QVERIFY2(log.first().startsWith(logged), qPrintable(log.first()));
            QVERIFY(log.first().size() > logged.size()); // the caught error follows
        }
    }

    void unreadableStoreIsReplaced() {
        // A folder where the file should be cannot be read as a file (even by root).
        QDir().mkpath(_file);
        const auto store = KvStore::open(_file, {});
        QCOMPARE(readAll(_file), QByteArray("{}"));
        QVERIFY(QFileInfo(_file + QStringLiteral(".broken")).isDir());
        QCOMPARE(logMessages().size(), 1);
    }

    void typedGetters() {
        writeFile(_file, R"({"t":"true","b":true,"f":false})");
        const auto store = KvStore::open(_file, {});
        QCOMPARE(store->getBool(QStringLiteral("t")), false);
        QCOMPARE(store->getBool(QStringLiteral("b")), true);
        QCOMPARE(store->getBool(QStringLiteral("missing")), false);
        QCOMPARE(store->getString(QStringLiteral("b")), std::nullopt);
        QCOMPARE(store->getString(QStringLiteral("t")), std::optional<QString>(QStringLiteral("true")));
        QCOMPARE(store->getString(QStringLiteral("missing")), std::nullopt);
    }

    void writesOnlyOnChange() {
        writeFile(_file, R"({"k":"v","flag":true})");
        const auto store = KvStore::open(_file, {});
        // A marker on disk shows whether a call wrote the file.
        writeFile(_file, "marker");
        store->setString(QStringLiteral("k"), QStringLiteral("v"));
        store->setBool(QStringLiteral("flag"), true);
        store->remove(QStringLiteral("absent"));
        QCOMPARE(readAll(_file), QByteArray("marker"));

        store->setString(QStringLiteral("flag"), QStringLiteral("true")); // same text, other type
        QCOMPARE(readAll(_file), QByteArray(R"({"k":"v","flag":"true"})"));
        store->setString(QStringLiteral("new"), QStringLiteral("x"));
        QCOMPARE(readAll(_file), QByteArray(R"({"k":"v","flag":"true","new":"x"})"));
        store->remove(QStringLiteral("k"));
        QCOMPARE(readAll(_file), QByteArray(R"({"flag":"true","new":"x"})"));
        store->setString(QStringLiteral("k"), QStringLiteral("back"));
        QCOMPARE(readAll(_file), QByteArray(R"({"flag":"true","new":"x","k":"back"})"));
        QCOMPARE(logMessages(), QStringList());
    }

    void escapingRoundTrip() {
        const auto store = KvStore::open(_file, {});
        const QString tricky = QStringLiteral("quote \" backslash \\ newline \n tab \t nul \u0001 ё 😀");
        store->setString(QStringLiteral("saved_profiles"), tricky);
        const auto reopened = KvStore::open(_file, {});
        QCOMPARE(reopened->getString(QStringLiteral("saved_profiles")), std::optional<QString>(tricky));
    }

    // A value handed over as its literal is the same value as its text: same file, same
    // reading, and no write when it does not change.
    void literalValuesAreTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("JSON text") << QStringLiteral("[{\"id\":\"a\\\"b\",\"name\":\"Германия 😀\"}]");
        QTest::newRow("control characters") << QStringLiteral("a\x01\x1f\n\t\"\\z");
    }

    void literalValuesAreTexts() {
        QFETCH(QString, text);
        const QString other = _file + QStringLiteral(".other");
        const auto byText = KvStore::open(other, {});
        byText->setString(QStringLiteral("k"), text);
        QByteArray literal;
        JsonWriter::appendString(literal, text);
        const auto store = KvStore::open(_file, {});
        store->setStringLiteral(QStringLiteral("k"), literal);
        QCOMPARE(readAll(_file), readAll(other));
        QCOMPARE(store->getString(QStringLiteral("k")), std::optional<QString>(text));
        writeFile(_file, "marker");
        store->setString(QStringLiteral("k"), text);
        store->setStringLiteral(QStringLiteral("k"), literal);
        QCOMPARE(readAll(_file), QByteArray("marker"));
        QCOMPARE(KvStore::open(other, {})->getString(QStringLiteral("k")), std::optional<QString>(text));
    }

    // The map is written without a JSON tree; the bytes must be those of the tree's dump,
    // also for keys that only differ by unpaired surrogates (both written as "?").
    void encodeMatchesTreeDump_data() {
        QTest::addColumn<QStringList>("keys");
        const QString tricky = QStringLiteral("q\" b\\ n\n c\u0001\u001f \u007f ё 🇩🇪 ");
        QTest::newRow("empty") << QStringList();
        QTest::newRow("plain keys") << QStringList{QStringLiteral("saved_profiles"), QStringLiteral("active_profile_id")};
        QTest::newRow("tricky keys") << QStringList{tricky, tricky + QChar(0xDBFF) + QChar(0xDFFF), QString()};
        QTest::newRow("keys that collide as UTF-8")
            << QStringList{QStringLiteral("k") + QChar(0xD800), QStringLiteral("x"), QStringLiteral("k?")};
    }

    void encodeMatchesTreeDump() {
        QFETCH(QStringList, keys);
        const auto store = KvStore::open(_file, {});
        const QString tricky = QStringLiteral("[{\"id\":\"a\\\"b\"}] \t\r\b\f ") + QChar(0xDC00) + QStringLiteral("😀");
        for (qsizetype i = 0; i < keys.size(); ++i) {
            if (i % 2 == 1) {
                store->setBool(keys[i], i % 4 == 1);
            } else {
                store->setString(keys[i], tricky + QString::number(i));
            }
        }
        QCOMPARE(store->encode(), store->encodeWithTree());
        QCOMPARE(readAll(_file), store->encodeWithTree());
    }

    void failedWriteKeepsOldFileAndNewValue() {
        const auto store = KvStore::open(_file, {});
        store->setString(QStringLiteral("a"), QStringLiteral("1"));
        // The temporary file's name is taken by a folder: opening it fails, even as root.
        QDir().mkpath(_file + QStringLiteral(".tmp"));
        store->setString(QStringLiteral("b"), QStringLiteral("2"));
        QCOMPARE(readAll(_file), QByteArray(R"({"a":"1"})"));
        QCOMPARE(store->getString(QStringLiteral("b")), std::optional<QString>(QStringLiteral("2")));
        const QStringList log = logMessages();
        QCOMPARE(log.size(), 1);
        QVERIFY2(log.first().startsWith(QStringLiteral("✗ Не удалось сохранить настройки: ")),
                 qPrintable(log.first()));

        // Once writing works again, the next change writes the whole map.
        QDir(_file + QStringLiteral(".tmp")).removeRecursively();
        store->setString(QStringLiteral("c"), QStringLiteral("3"));
        QCOMPARE(readAll(_file), QByteArray(R"({"a":"1","b":"2","c":"3"})"));
    }

    void failedRenameKeepsOldFile() {
        QDir().mkpath(_dir.filePath(QStringLiteral("sub")));
        const QString file = _dir.filePath(QStringLiteral("sub/teko_store.json"));
        const auto store = KvStore::open(file, {});
        // Replace the store file by a non-empty folder: the rename over it must fail.
        QFile::remove(file);
        writeFile(file + QStringLiteral("/keep"), "x");
        store->setString(QStringLiteral("a"), QStringLiteral("1"));
        QVERIFY(QFileInfo(file).isDir());
        QCOMPARE(logMessages().size(), 1);
        QCOMPARE(store->getString(QStringLiteral("a")), std::optional<QString>(QStringLiteral("1")));
    }

    void missingFolderIsCreated() {
        const QString file = _dir.filePath(QStringLiteral("a/b/teko_store.json"));
        const auto store = KvStore::open(file, {});
        QDir(_dir.filePath(QStringLiteral("a"))).removeRecursively();
        store->setBool(QStringLiteral("auto_select"), true);
        QCOMPARE(readAll(file), QByteArray(R"({"auto_select":true})"));
    }

    void fileIsPrivate() {
#ifdef Q_OS_UNIX
        const auto store = KvStore::open(_file, {});
        store->setString(QStringLiteral("saved_profiles"), QStringLiteral("[]"));
        QCOMPARE(QFile::permissions(_file) & (QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                              QFileDevice::ReadOther | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        QVERIFY(QFile::permissions(_file) & QFileDevice::ReadOwner);
#else
        QSKIP("owner-only permissions are a POSIX matter");
#endif
    }

    void initUsesDataDir() {
        qputenv("TEKO_DATA_DIR", _dir.filePath(QStringLiteral("data")).toLocal8Bit());
        KvStore& store = KvStore::init();
        qunsetenv("TEKO_DATA_DIR");
        QCOMPARE(store.filePath(), _dir.filePath(QStringLiteral("data/teko_store.json")));
        QCOMPARE(&KvStore::instance(), &store);
        QCOMPARE(readAll(store.filePath()), QByteArray("{}"));
        const QStringList legacy = KvStore::legacyFolders(_dir.filePath(QStringLiteral("data")));
        QCOMPARE(legacy.first(), _dir.filePath(QStringLiteral("data/mmkv")));
    }

    // A process that writes the store in a loop is killed at random moments; every time,
    // the file on disk must load as one complete store.
    // A store file is read without the JSON library when it has the form the store writes.
    // Whatever that reader takes, the library reads the same; it takes every file the store
    // writes and leaves everything else to the library.
    void plainReaderAgreesWithLibrary_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("plain"); // whether the plain reader takes it
        QTest::newRow("empty map") << QByteArray("{}") << true;
        QTest::newRow("texts and booleans") << QByteArray("{\"a\":\"1\",\"b\":true,\"c\":false,\"\":\"\"}") << true;
        QTest::newRow("the writer's escapes")
            << QByteArray("{\"k\\\"\\\\\":\"\\\" \\\\ \\b\\f\\n\\r\\t \\u0001\\u001f \x7f \xd0\xb9 \xf0\x9f\x98\x80\"}") << true;
        QTest::newRow("blanks") << QByteArray("{ \"a\":\"1\"}") << false;
        QTest::newRow("blank at the end") << QByteArray("{\"a\":\"1\"}\n") << false;
        QTest::newRow("escaped solidus") << QByteArray("{\"a\":\"\\/\"}") << false;
        QTest::newRow("unicode escape of a letter") << QByteArray("{\"a\":\"\\u00e9\"}") << false;
        QTest::newRow("upper-case hex") << QByteArray("{\"a\":\"\\u001F\"}") << false;
        QTest::newRow("long form of a short escape") << QByteArray("{\"a\":\"\\u000a\"}") << false;
        QTest::newRow("repeated key") << QByteArray("{\"a\":\"1\",\"a\":\"2\"}") << false;
        QTest::newRow("repeated key, escaped differently") << QByteArray("{\"a\":\"1\",\"\\u0061\":\"2\"}") << false;
        QTest::newRow("number") << QByteArray("{\"a\":1}") << false;
        QTest::newRow("null") << QByteArray("{\"a\":null}") << false;
        QTest::newRow("nested") << QByteArray("{\"a\":{\"b\":\"c\"}}") << false;
        QTest::newRow("raw control character") << QByteArray("{\"a\":\"\x01\"}") << false;
        QTest::newRow("invalid UTF-8") << QByteArray("{\"a\":\"\xff\"}") << false;
        QTest::newRow("unterminated") << QByteArray("{\"a\":\"1") << false;
        QTest::newRow("missing value") << QByteArray("{\"a\":}") << false;
        QTest::newRow("trailing comma") << QByteArray("{\"a\":\"1\",}") << false;
        QTest::newRow("truer") << QByteArray("{\"a\":truer}") << false;
        QTest::newRow("array") << QByteArray("[]") << false;
    }

    void plainReaderAgreesWithLibrary() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, plain);
        const std::optional<QByteArray> fast = KvStore::writtenReading(bytes);
        QCOMPARE(fast.has_value(), plain);
        if (fast) {
            QCOMPARE(KvStore::libraryReading(bytes), fast);
            QCOMPARE(*fast, bytes);
        }
    }

    // Files the store wrote, whole and with one byte changed anywhere: the plain reader
    // takes every whole one, and never takes a changed one the library reads otherwise or
    // refuses.
    void plainReaderOnWrittenAndDamagedFiles() {
        QRandomGenerator random(20261218);
        const char16_t alphabet[] = {u'a', u'"', u'\\', u'/', u':', u',', u'{', 0x01, 0x1F, u'\n',
                                     0x7F, 0x439, 0xD83D, 0xDE00, u'u', u'0', u't'};
        const char damage[] = {'"', '\\', ',', ':', '{', '}', 't', 'f', 'u', '0', 'a', ' ', '\x01', '\xff'};
        for (int round = 0; round < 300; ++round) {
            const auto store = KvStore::open(_file, {});
            for (int k = 0; k < 4; ++k) {
                QString text;
                for (int i = int(random.bounded(30)); i > 0; --i) {
                    text.append(QChar(alphabet[random.bounded(int(std::size(alphabet)))]));
                }
                if (k == 2) {
                    store->setBool(text + QString::number(k), random.bounded(2) == 0);
                } else {
                    store->setString(QString::number(k) + text, text);
                }
            }
            const QByteArray written = readAll(_file);
            QCOMPARE(KvStore::writtenReading(written), std::optional<QByteArray>(written));
            QByteArray damaged = written;
            damaged[random.bounded(int(damaged.size()))] = damage[random.bounded(int(std::size(damage)))];
            if (const auto fast = KvStore::writtenReading(damaged)) {
                std::optional<QByteArray> library;
                try {
                    library = KvStore::libraryReading(damaged);
                } catch (const Failure&) {
                    QFAIL(qPrintable(QStringLiteral("taken, but no JSON: ") + QString::fromUtf8(damaged)));
                }
                QCOMPARE(library, fast);
            }
            QFile::remove(_file);
        }
    }

    void killedWriterNeverLeavesTornFile() {
        const QString writer = TestSupport::helperProgram(QStringLiteral("store_writer"));
        QVERIFY2(QFileInfo::exists(writer), qPrintable(writer));
        auto* random = QRandomGenerator::global();
        int lastRound = -1;
        for (int attempt = 0; attempt < 40; ++attempt) {
            QProcess process;
            process.start(writer, {_file});
            QVERIFY(process.waitForReadyRead(10000));
            QTest::qWait(int(random->bounded(5, 40)));
            ::kill(pid_t(process.processId()), SIGKILL);
            QVERIFY(process.waitForFinished(10000));

            const QByteArray bytes = readAll(_file);
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
            QVERIFY2(error.error == QJsonParseError::NoError,
                     qPrintable(QStringLiteral("attempt %1: %2").arg(attempt).arg(error.errorString())));
            const QJsonObject object = doc.object();
            const QString round = object.value(QStringLiteral("round")).toString();
            const QString payload = object.value(QStringLiteral("payload")).toString();
            QVERIFY(!round.isEmpty());
            // round and payload are written by two calls: the payload is this round's or
            // the previous one's, and always whole.
            const int number = round.toInt();
            const qsizetype colon = payload.indexOf(QLatin1Char(':'));
            QVERIFY(colon > 0);
            const int payloadRound = payload.left(colon).toInt();
            QVERIFY2(payloadRound == number || payloadRound == number - 1, qPrintable(payload.left(40)));
            QCOMPARE(payload.size() - colon - 1, payloadRound % 5000 + 1);
            QVERIFY2(number >= lastRound, "a round went back: a write was lost");
            lastRound = number;
            // The next writer starts from the store the killed one left.
            const auto reopened = KvStore::open(_file, {});
            QCOMPARE(reopened->getString(QStringLiteral("round")), std::optional<QString>(round));
        }
        QVERIFY(lastRound > 40);
        QCOMPARE(logMessages(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestKvStore)
#include "tst_kv_store.moc"
