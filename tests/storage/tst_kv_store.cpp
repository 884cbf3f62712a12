// The settings store: loading, repairing, writing through, and never leaving a torn file.
#include "kv_store_test_access.h"
#include "storage/kv_store.h"
#include "test_support.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/json_dom.h"
#include "utils/json_writer.h"
#include "utils/logger.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <stdexcept>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

using TestSupport::readAll;
using TestSupport::writeFile;

namespace {

// What a reader of the store's bytes answers: the map, nothing (JSON that is no object), or
// the outer nothing for text that is no JSON.
std::optional<std::optional<QByteArray>>
outcome(std::optional<QByteArray> (*reader)(QByteArrayView), const QByteArray& bytes) {
    // A refusal becomes a plain value here, so QCOMPARE can set one reader's refusal against the
    // other's. Exceptions other than Failure pass through and fail the test.
    try {
        return reader(bytes);
    } catch (const Failure&) {
        return std::nullopt;
    }
}

QString dump(const KvStore& store) {
    return QString::fromUtf8(store.encode());
}

// The buffer is shared by the whole process; init() empties it, so the entries seen here belong to
// the running test or to the current row of its data.
QStringList logMessages() {
    QStringList out;
    for (const VpnLogEntry& entry : vpnLogBuffer().entries()) {
        out << entry.message();
    }
    return out;
}

} // namespace

// The tests look at a store from three sides: the map through the getters and encode(), the bytes
// of _file, and the entries of the log buffer. Opening a second store on the same path shows what
// really reached the disk, or stands for another process. Slots run in the order they are
// declared, and instanceBeforeInit relies on it: initUsesDataDir creates the process-wide store
// and has to come later.
class TestKvStore : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;
    QString _file;

    // QDir::System is needed to list a link to a device such as the /dev/full one made below.
    // Folders are not listed, so a temporary name taken by a folder does not show up here.
    QStringList leftoverTemporaries() const {
        return QDir(_dir.path())
            .entryList({QStringLiteral("teko_store.json.tmp*")},
                       QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    }

private slots:
    // Runs before each test and each data row. The folder goes as a whole because tests leave
    // .broken files, subfolders and even a folder in place of the store; removeRecursively deletes
    // the folder itself too, so it has to be made again.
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

    // Null and empty byte arrays mean different things in these columns, so QByteArray() and
    // QByteArray("") must not be exchanged: as content, the first creates no file, the second a
    // file of zero bytes.
    void open_data() {
        QTest::addColumn<QByteArray>("content"); // null: no file
        QTest::addColumn<QString>("memory");     // the map after opening
        QTest::addColumn<QByteArray>("fileAfter");
        QTest::addColumn<QByteArray>("brokenAfter"); // null: no .broken file
        QTest::addColumn<QString>("logged");         // prefix of the one log entry, or empty

        QTest::newRow("first start")
            << QByteArray() << "{}" << QByteArray("{}") << QByteArray() << "";
        // An array is valid JSON but no map. It is set aside like damaged text, but without a log
        // entry.
        QTest::newRow("array moved aside silently")
            << QByteArray("[]") << "{}" << QByteArray("{}") << QByteArray("[]") << "";
        QTest::newRow("not JSON moved aside with an entry")
            << QByteArray("{\"a\":") << "{}" << QByteArray("{}") << QByteArray("{\"a\":")
            << "✗ Хранилище не читается, начинаем с чистого листа: ";
        // The bytes 0xff and 0xfe occur in no UTF-8 text. The .broken file must hold them
        // unchanged, not as replacement characters.
        QTest::newRow("invalid UTF-8 is unreadable")
            << QByteArray("{\"a\":\"\xff\xfe\"}") << "{}" << QByteArray("{}")
            << QByteArray("{\"a\":\"\xff\xfe\"}")
            << "✗ Хранилище не читается, начинаем с чистого листа: ";
        QTest::newRow("empty file is unreadable")
            << QByteArray("") << "{}" << QByteArray("{}") << QByteArray("")
            << "✗ Хранилище не читается, начинаем с чистого листа: ";
        // n, z, a and o are dropped from the map, while s, b and f keep their order. The file
        // still holds all seven entries, since opening alone does not rewrite a readable store.
        const QByteArray mixed =
            R"({"n":1,"s":"text","b":true,"z":null,"a":[1],"o":{"k":"v"},"f":false})";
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

    // The getters do not convert. The text "true" is no boolean, so getBool gives false just as
    // for a missing key, and getString gives nothing for a boolean.
    void typedGetters() {
        writeFile(_file, R"({"t":"true","b":true,"f":false})");
        const auto store = KvStore::open(_file, {});
        QCOMPARE(store->getBool(QStringLiteral("t")), false);
        QCOMPARE(store->getBool(QStringLiteral("b")), true);
        QCOMPARE(store->getBool(QStringLiteral("missing")), false);
        QCOMPARE(store->getString(QStringLiteral("b")), std::nullopt);
        QCOMPARE(store->getString(QStringLiteral("t")),
                 std::optional<QString>(QStringLiteral("true")));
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

        // The first real change also shows that the marker, which is no JSON, does not empty the
        // map: k is still written, and the log stays empty.
        store->setString(QStringLiteral("flag"), QStringLiteral("true")); // same text, other type
        QCOMPARE(readAll(_file), QByteArray(R"({"k":"v","flag":"true"})"));
        store->setString(QStringLiteral("new"), QStringLiteral("x"));
        QCOMPARE(readAll(_file), QByteArray(R"({"k":"v","flag":"true","new":"x"})"));
        store->remove(QStringLiteral("k"));
        QCOMPARE(readAll(_file), QByteArray(R"({"flag":"true","new":"x"})"));
        // A key that was removed and set again goes to the end, whereas flag kept its place when
        // only its value changed.
        store->setString(QStringLiteral("k"), QStringLiteral("back"));
        QCOMPARE(readAll(_file), QByteArray(R"({"flag":"true","new":"x","k":"back"})"));
        QCOMPARE(logMessages(), QStringList());
    }

    void escapingRoundTrip() {
        const auto store = KvStore::open(_file, {});
        const QString tricky =
            QStringLiteral("quote \" backslash \\ newline \n tab \t nul \u0001 ё 😀");
        store->setString(QStringLiteral("saved_profiles"), tricky);
        const auto reopened = KvStore::open(_file, {});
        QCOMPARE(reopened->getString(QStringLiteral("saved_profiles")),
                 std::optional<QString>(tricky));
    }

    // A value handed over as its literal is the same value as its text: same file, same
    // reading, and no write when it does not change.
    void literalValuesAreTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("JSON text")
            << QStringLiteral("[{\"id\":\"a\\\"b\",\"name\":\"Германия 😀\"}]");
        QTest::newRow("control characters") << QStringLiteral("a\x01\x1f\n\t\"\\z");
    }

    // One store gets the text and another, on its own file, the literal that JsonWriter makes of
    // it; the two files must match byte for byte. The marker then shows that a value set in one
    // form is recognised as unchanged in the other.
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
        QCOMPARE(KvStore::open(other, {})->getString(QStringLiteral("k")),
                 std::optional<QString>(text));
    }

    // The map is written without a JSON tree; the bytes must be those of the tree's dump,
    // also for keys that only differ by unpaired surrogates (both written as "?").
    void encodeMatchesTreeDump_data() {
        QTest::addColumn<QStringList>("keys");
        const QString tricky = QStringLiteral("q\" b\\ n\n c\u0001\u001f \u007f ё 🇩🇪 ");
        QTest::newRow("empty") << QStringList();
        QTest::newRow("plain keys")
            << QStringList{QStringLiteral("saved_profiles"), QStringLiteral("active_profile_id")};
        // The pair DBFF DFFF is U+10FFFF, the last code point, and must come out as one character
        // and not as two question marks. The third key is empty.
        QTest::newRow("tricky keys")
            << QStringList{tricky, tricky + QChar(0xDBFF) + QChar(0xDFFF), QString()};
        // The first key ends in a lone high surrogate and becomes the bytes k?, the same as the
        // third. A tree holds one entry for those bytes, so encode() may not write the key twice.
        QTest::newRow("keys that collide as UTF-8") << QStringList{
            QStringLiteral("k") + QChar(0xD800), QStringLiteral("x"), QStringLiteral("k?")};
    }

    void encodeMatchesTreeDump() {
        QFETCH(QStringList, keys);
        const auto store = KvStore::open(_file, {});
        const QString tricky =
            QStringLiteral("[{\"id\":\"a\\\"b\"}] \t\r\b\f ") + QChar(0xDC00) + QStringLiteral("😀");
        for (qsizetype i = 0; i < keys.size(); ++i) {
            // Odd positions become booleans: i = 1 gives true, i = 3 would give false. Even ones
            // become texts, whose number tells apart the values of keys that collide.
            if (i % 2 == 1) {
                store->setBool(keys[i], i % 4 == 1);
            } else {
                store->setString(keys[i], tricky + QString::number(i));
            }
        }
        QCOMPARE(store->encode(), store->encodeWithTree());
        QCOMPARE(readAll(_file), store->encodeWithTree());
    }

    // A write that fails says why, and leaves everything as it was: the store file, the map
    // (nothing claims a change the file does not hold) and no temporary file. The action is
    // a transaction of two changes, and neither of them stays.
    void failedWriteIsReported_data() {
        // The fixture name selects the branch in failedWriteIsReported. Where the reason comes
        // from strerror, the wording is that of the system the test runs on.
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("reason"); // a piece of the failure's message
        QTest::newRow("temporary name taken by a folder")
            << "temporary is a folder" << QString::fromLocal8Bit(std::strerror(EISDIR));
#ifdef Q_OS_LINUX
        QTest::newRow("disk full") << "disk full" << QStringLiteral("No space left on device");
        // The limit falls inside a piece: the write is cut short before it fails.
        QTest::newRow("file size limit reached mid-write")
            << "size limit" << QString::fromLocal8Bit(std::strerror(EFBIG));
#endif
    }

    void failedWriteIsReported() {
        QFETCH(QString, fixture);
        QFETCH(QString, reason);
        const auto store = KvStore::open(_file, {});
        store->setString(QStringLiteral("a"), QStringLiteral("1"));
        const QByteArray before = readAll(_file);
        const QString temporary = store->temporaryPath();
        vpnLogBuffer().clear();

        // The fixtures work for root as well: none of them relies on permissions.
        std::function<void()> undo = [] {};
        if (fixture == QLatin1String("temporary is a folder")) {
            QVERIFY(QDir().mkpath(temporary));
            undo = [temporary] { QDir(temporary).removeRecursively(); };
        } else if (fixture == QLatin1String("disk full")) {
            // Writes to /dev/full fail with ENOSPC.
            QVERIFY(QFile::link(QStringLiteral("/dev/full"), temporary));
            undo = [temporary] { QFile::remove(temporary); };
        } else {
#ifdef Q_OS_UNIX
            rlimit limit{};
            QVERIFY(::getrlimit(RLIMIT_FSIZE, &limit) == 0);
            const rlimit saved = limit;
            // Room for the lock file, not for the new store.
            limit.rlim_cur = rlim_t(before.size() + 1000);
            // The default action of SIGXFSZ ends the process; ignored, it lets the write fail with
            // EFBIG. The stored map is 9 bytes long, so the limit is 1009 bytes, while the new one
            // with 4000 characters for b needs more.
            const auto previous = std::signal(SIGXFSZ, SIG_IGN);
            QVERIFY(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
            // Limit and signal handler belong to the whole process, so both must go back before a
            // later test writes. Only the soft limit was lowered, which is why it may be raised
            // again without privileges.
            undo = [saved, previous] {
                ::setrlimit(RLIMIT_FSIZE, &saved);
                std::signal(SIGXFSZ, previous);
            };
#endif
        }
        // QVERIFY and QFAIL return from the function early, and the guard then still runs undo. On
        // the normal way it is dismissed and undo called by hand, because the checks after it need
        // writing to work and the blocked name freed.
        auto undone = qScopeGuard([&undo] { undo(); });

        try {
            // Neither change reaches the disk until commit(), which throws; the transaction then
            // leaves its scope without having succeeded, and the map goes back to what it was.
            KvStore::Transaction transaction(*store);
            store->remove(QStringLiteral("a"));
            store->setString(QStringLiteral("b"), QString(4000, QLatin1Char('x')));
            transaction.commit();
            QFAIL("the failed write was not reported");
        } catch (const Failure& failure) {
            QVERIFY2(failure.message().contains(reason), qPrintable(failure.message()));
            QVERIFY2(failure.message().contains(temporary), qPrintable(failure.message()));
        }
        undone.dismiss();
        undo();

        QCOMPARE(readAll(_file), before);
        QCOMPARE(store->getString(QStringLiteral("a")),
                 std::optional<QString>(QStringLiteral("1")));
        QCOMPARE(store->getString(QStringLiteral("b")), std::nullopt);
        QCOMPARE(store->encode(), before);
        QCOMPARE(leftoverTemporaries(), QStringList());
        const QStringList log = logMessages();
        QCOMPARE(log.size(), 1);
        QVERIFY2(log.first().startsWith(QStringLiteral("✗ Не удалось сохранить настройки: ")),
                 qPrintable(log.first()));
        QVERIFY2(log.first().contains(reason), qPrintable(log.first()));

        // Once writing works again, the next change writes the map without the failed one.
        store->setString(QStringLiteral("c"), QStringLiteral("3"));
        QCOMPARE(readAll(_file), QByteArray(R"({"a":"1","c":"3"})"));
    }

    // Here the temporary file is written in full and only the last step, the rename onto the
    // store, fails. EISDIR is the system's answer to renaming a file onto a folder.
    void failedRenameKeepsOldFile() {
        QDir().mkpath(_dir.filePath(QStringLiteral("sub")));
        const QString file = _dir.filePath(QStringLiteral("sub/teko_store.json"));
        const auto store = KvStore::open(file, {});
        // Replace the store file by a non-empty folder: the rename over it must fail.
        QFile::remove(file);
        writeFile(file + QStringLiteral("/keep"), "x");
        try {
            store->setString(QStringLiteral("a"), QStringLiteral("1"));
            QFAIL("the failed rename was not reported");
        } catch (const Failure& failure) {
            QVERIFY2(failure.message().contains(QString::fromLocal8Bit(std::strerror(EISDIR))),
                     qPrintable(failure.message()));
        }
        QVERIFY(QFileInfo(file).isDir());
        QCOMPARE(readAll(file + QStringLiteral("/keep")), QByteArray("x"));
        QCOMPARE(logMessages().size(), 1);
        QCOMPARE(store->getString(QStringLiteral("a")), std::nullopt);
        QVERIFY(!QFileInfo::exists(store->temporaryPath()));
    }

    // Changes inside a transaction are written once, at the outermost commit; the map shows
    // them at once.
    void transactionWritesOnce() {
        const auto store = KvStore::open(_file, {});
        store->setString(QStringLiteral("a"), QStringLiteral("1"));
        const quint64 writes = store->writeCount();
        {
            KvStore::Transaction transaction(*store);
            store->setString(QStringLiteral("b"), QStringLiteral("2"));
            store->setBool(QStringLiteral("c"), true);
            store->remove(QStringLiteral("a"));
            {
                KvStore::Transaction inner(*store);
                store->setString(QStringLiteral("d"), QStringLiteral("4"));
                inner.commit();
            }
            // The inner commit() has already run, yet the file still holds only a, while the map
            // shows d.
            QCOMPARE(readAll(_file), QByteArray(R"({"a":"1"})"));
            QCOMPARE(store->getString(QStringLiteral("d")),
                     std::optional<QString>(QStringLiteral("4")));
            transaction.commit();
        }
        QCOMPARE(store->writeCount(), writes + 1);
        QCOMPARE(readAll(_file), QByteArray(R"({"b":"2","c":true,"d":"4"})"));

        // A transaction that changes nothing writes nothing.
        {
            KvStore::Transaction transaction(*store);
            store->setString(QStringLiteral("b"), QStringLiteral("2"));
            transaction.commit();
        }
        QCOMPARE(store->writeCount(), writes + 1);
    }

    void transactionWithoutCommitRollsBack() {
        const auto store = KvStore::open(_file, {});
        store->setString(QStringLiteral("a"), QStringLiteral("1"));
        // Versions mark changes to a key. A rollback restores the old number, so a caller
        // comparing versions sees no change; b, which is not stored after the rollback, has
        // version 0.
        const quint64 version = store->version(QStringLiteral("a"));
        try {
            KvStore::Transaction transaction(*store);
            store->setString(QStringLiteral("a"), QStringLiteral("changed"));
            store->setString(QStringLiteral("b"), QStringLiteral("2"));
            // No commit is reached: the transaction's destructor undoes both changes while the
            // exception leaves the block.
            throw std::runtime_error("the action failed half-way");
        } catch (const std::runtime_error&) {
        }
        QCOMPARE(store->encode(), QByteArray(R"({"a":"1"})"));
        QCOMPARE(readAll(_file), QByteArray(R"({"a":"1"})"));
        QCOMPARE(store->version(QStringLiteral("a")), version);
        QCOMPARE(store->version(QStringLiteral("b")), quint64(0));
    }

    // Two stores on one file stand for two processes: each change is made on the map as the
    // file holds it at that moment, so neither undoes the other's.
    void changesOfAnotherProcessAreKept() {
        const auto one = KvStore::open(_file, {});
        const auto two = KvStore::open(_file, {});
        one->setString(QStringLiteral("shared"), QStringLiteral("1"));
        one->setString(QStringLiteral("a"), QStringLiteral("1"));
        // two was opened before shared and a existed. Writing its own map would drop them, so it
        // has to read the file before applying its change.
        two->setString(QStringLiteral("b"), QStringLiteral("2"));
        QCOMPARE(readAll(_file), QByteArray(R"({"shared":"1","a":"1","b":"2"})"));

        two->remove(QStringLiteral("shared"));
        // one still has shared in memory; the deletion by two must win, so the key does not come
        // back. The same re-reading brings b into one's map.
        one->setString(QStringLiteral("a"), QStringLiteral("again"));
        QCOMPARE(readAll(_file), QByteArray(R"({"a":"again","b":"2"})"));
        QCOMPARE(one->getString(QStringLiteral("b")), std::optional<QString>(QStringLiteral("2")));

        // What the other process left alone keeps its version: nothing to re-read for it.
        const quint64 a = one->version(QStringLiteral("a"));
        const quint64 b = one->version(QStringLiteral("b"));
        two->setString(QStringLiteral("b"), QStringLiteral("3"));
        // Setting flag makes one read the file again: b has become 3 there and gets a new version,
        // a is the same and keeps its old one.
        one->setBool(QStringLiteral("flag"), true);
        QCOMPARE(one->version(QStringLiteral("a")), a);
        QVERIFY(one->version(QStringLiteral("b")) != b);
        QCOMPARE(readAll(_file), QByteArray(R"({"a":"again","b":"3","flag":true})"));
        QCOMPARE(logMessages(), QStringList());
    }

    void heldLockFailsTheChange() {
        const auto store = KvStore::open(_file, {});
        store->setString(QStringLiteral("a"), QStringLiteral("1"));
        // The lock is held by another object in this process; that is enough to block the store,
        // which works with the file at lockPath().
        QLockFile held(store->lockPath());
        QVERIFY(held.tryLock(0));
        store->setLockTimeout(std::chrono::milliseconds(300));
        QElapsedTimer waited;
        waited.start();
        try {
            store->setString(QStringLiteral("b"), QStringLiteral("2"));
            QFAIL("a change went through another process's lock");
        } catch (const Failure& failure) {
            QVERIFY2(failure.message().contains(QStringLiteral("locked by another process")),
                     qPrintable(failure.message()));
        }
        // The store has to use up its 300 ms before giving up, and the refused change may be
        // neither in the map nor in the file.
        QVERIFY(waited.elapsed() >= 300);
        QCOMPARE(store->getString(QStringLiteral("b")), std::nullopt);
        QCOMPARE(readAll(_file), QByteArray(R"({"a":"1"})"));
        QCOMPARE(logMessages().size(), 1);

        held.unlock();
        store->setString(QStringLiteral("b"), QStringLiteral("2"));
        QCOMPARE(readAll(_file), QByteArray(R"({"a":"1","b":"2"})"));
    }

#ifdef Q_OS_UNIX
    // A lock left by a process that died is taken over at once, without waiting it out.
    void lockOfDeadProcessIsTakenOver() {
        const auto store = KvStore::open(_file, {});
        QProcess gone;
        gone.start(QStringLiteral("true"));
        QVERIFY(gone.waitForStarted(10000));
        // The id must be read while QProcess still has it, for after waitForFinished() processId()
        // returns 0.
        const qint64 deadPid = gone.processId();
        QVERIFY(gone.waitForFinished(10000));
        // A lock file as QLockFile writes it, of that process.
        QByteArray content;
        {
            // The store's own lock path is used for a sample, whose first line is the process id.
            // The sample is read inside the block, because QLockFile deletes its file when own is
            // destroyed.
            QLockFile own(store->lockPath());
            QVERIFY(own.tryLock(0));
            content = readAll(store->lockPath());
        }
        const QByteArray ownPid = QByteArray::number(QCoreApplication::applicationPid());
        QVERIFY2(content.startsWith(ownPid + '\n'), content.constData());
        // Only the number in the first line is exchanged, for example 1234 for 987; the lines
        // after it stay, so the lock looks like one taken on this machine by a process that no
        // longer runs.
        writeFile(store->lockPath(), QByteArray::number(deadPid) + content.mid(ownPid.size()));
        store->setLockTimeout(std::chrono::milliseconds(3000));
        QElapsedTimer waited;
        waited.start();
        store->setString(QStringLiteral("a"), QStringLiteral("1"));
        // Waiting for the timeout would take 3000 ms, so less than 2000 ms shows that the lock was
        // recognised as left behind.
        QVERIFY(waited.elapsed() < 2000);
        QCOMPARE(readAll(_file), QByteArray(R"({"a":"1"})"));
        QVERIFY(!QFileInfo::exists(store->lockPath()));
    }
#endif

    // Temporary files left by processes that died while writing go at the next start; other
    // files beside the store stay.
    void openRemovesStaleTemporaries() {
        writeFile(_file, R"({"a":"1"})");
        // A temporary file is the bare .tmp or .tmp. followed by digits. So .tmp and .tmp.4242 go,
        // while .tmp. without a number, .tmp.keep and .tmpx stay.
        for (const char* suffix : {".tmp", ".tmp.4242", ".tmp.keep", ".tmpx", ".tmp."}) {
            writeFile(_file + QString::fromLatin1(suffix), "partial");
        }
        const auto store = KvStore::open(_file, {});
        QCOMPARE(leftoverTemporaries(),
                 (QStringList{"teko_store.json.tmp.", "teko_store.json.tmp.keep",
                              "teko_store.json.tmpx"}));
        QCOMPARE(readAll(_file), QByteArray(R"({"a":"1"})"));
        QCOMPARE(logMessages(), QStringList());
    }

    void missingFolderIsCreated() {
        const QString file = _dir.filePath(QStringLiteral("a/b/teko_store.json"));
        const auto store = KvStore::open(file, {});
        // The folder that open() made is deleted under the running store, so the write itself has
        // to make it again, both levels.
        QDir(_dir.filePath(QStringLiteral("a"))).removeRecursively();
        store->setBool(QStringLiteral("auto_select"), true);
        QCOMPARE(readAll(file), QByteArray(R"({"auto_select":true})"));
    }

    void fileIsPrivate() {
#ifdef Q_OS_UNIX
        const auto store = KvStore::open(_file, {});
        store->setString(QStringLiteral("saved_profiles"), QStringLiteral("[]"));
        // Masking leaves the four group and other bits, and they must all be off. The file was
        // rewritten by the setString before, so this covers a changed store and not just a new
        // one.
        QCOMPARE(QFile::permissions(_file) & (QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                              QFileDevice::ReadOther | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        QVERIFY(QFile::permissions(_file) & QFileDevice::ReadOwner);
#else
        QSKIP("owner-only permissions are a POSIX matter");
#endif
    }

    void initUsesDataDir() {
        // The variable is needed only while init() works out its folder; it is taken back at once
        // so that later tests do not inherit it.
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
    // The store's reader against nlohmann's tree, the reference: the same map or the same
    // refusal for every text, and the files the store writes read back to their own bytes.
    void readerAgreesWithLibrary_data() {
        // The rows state no expected map: the library's answer is the expectation. A false in
        // written just skips the check that the bytes come back unchanged.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("written"); // the store's own form: reads back to the same bytes
        QTest::newRow("empty map") << QByteArray("{}") << true;
        QTest::newRow("texts and booleans")
            << QByteArray("{\"a\":\"1\",\"b\":true,\"c\":false,\"\":\"\"}") << true;
        // The short escapes and the lower-case 001f are the store's form, while 0x7f, Cyrillic and
        // the emoji stay raw bytes. Rows below spell such characters in other ways.
        QTest::newRow("the writer's escapes")
            << QByteArray("{\"k\\\"\\\\\":\"\\\" \\\\ \\b\\f\\n\\r\\t \\u0001\\u001f \x7f \xd0\xb9 "
                          "\xf0\x9f\x98\x80\"}")
            << true;
        QTest::newRow("blanks") << QByteArray("{ \"a\":\"1\"}") << false;
        QTest::newRow("blank at the end") << QByteArray("{\"a\":\"1\"}\n") << false;
        QTest::newRow("escaped solidus") << QByteArray("{\"a\":\"\\/\"}") << false;
        QTest::newRow("unicode escape of a letter") << QByteArray("{\"a\":\"\\u00e9\"}") << false;
        QTest::newRow("upper-case hex") << QByteArray("{\"a\":\"\\u001F\"}") << false;
        QTest::newRow("long form of a short escape") << QByteArray("{\"a\":\"\\u000a\"}") << false;
        QTest::newRow("escaped NUL") << QByteArray("{\"a\\u0000\":\"\\u0000b\"}") << false;
        QTest::newRow("surrogate pair") << QByteArray("{\"a\":\"\\ud83d\\ude00\"}") << false;
        QTest::newRow("unpaired high surrogate") << QByteArray("{\"a\":\"\\ud800\"}") << false;
        QTest::newRow("unpaired low surrogate") << QByteArray("{\"a\":\"\\udc00\"}") << false;
        // For a repeated key both the value kept and the place it takes in the order have to
        // agree; a last value that is no text or boolean makes a further case.
        QTest::newRow("repeated key") << QByteArray("{\"a\":\"1\",\"a\":\"2\"}") << false;
        QTest::newRow("repeated key keeps its first place")
            << QByteArray("{\"a\":\"1\",\"b\":\"2\",\"a\":\"3\"}") << false;
        QTest::newRow("repeated key, last value dropped")
            << QByteArray("{\"a\":\"1\",\"b\":true,\"a\":7}") << false;
        QTest::newRow("repeated key, last value a boolean")
            << QByteArray("{\"a\":\"1\",\"a\":false}") << false;
        // The escape 0061 is the letter a, so the two keys are equal only after unescaping.
        QTest::newRow("repeated key, escaped differently")
            << QByteArray("{\"a\":\"1\",\"\\u0061\":\"2\"}") << false;
        QTest::newRow("number") << QByteArray("{\"a\":1}") << false;
        QTest::newRow("integer beyond 64 bits")
            << QByteArray("{\"a\":123456789012345678901234567890,\"b\":\"x\"}") << false;
        QTest::newRow("number overflow") << QByteArray("{\"a\":1e400}") << false;
        QTest::newRow("bad number") << QByteArray("{\"a\":01}") << false;
        QTest::newRow("null") << QByteArray("{\"a\":null}") << false;
        QTest::newRow("nested") << QByteArray("{\"a\":{\"b\":\"c\"},\"d\":[1,\"e\"]}") << false;
        // 2000 open brackets are more than simdjson's default depth of 1024, so this text, though
        // well-formed, cannot be settled by that parser with its default.
        QTest::newRow("nested deeper than simdjson's stack")
            << QByteArray("{\"a\":" + QByteArray(2000, '[') + QByteArray(2000, ']') +
                          ",\"b\":\"c\"}")
            << false;
        QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf{\"a\":\"1\"}") << false;
        QTest::newRow("byte order mark twice") << QByteArray("\xef\xbb\xbf\xef\xbb\xbf{}") << false;
        QTest::newRow("raw control character") << QByteArray("{\"a\":\"\x01\"}") << false;
        QTest::newRow("invalid UTF-8") << QByteArray("{\"a\":\"\xff\"}") << false;
        // ed a0 80 would be the surrogate D800 and c0 80 in the next row a two-byte NUL; UTF-8
        // allows neither.
        QTest::newRow("encoded surrogate") << QByteArray("{\"a\":\"\xed\xa0\x80\"}") << false;
        QTest::newRow("overlong encoding") << QByteArray("{\"a\":\"\xc0\x80\"}") << false;
        QTest::newRow("NUL after the object") << QByteArray("{}\0", 3) << false;
        QTest::newRow("NUL before garbage") << QByteArray("{\"a\":\"1\"}\0x{", 11) << false;
        QTest::newRow("NUL inside a text") << QByteArray("{\"a\":\"1\0\"}", 10) << false;
        QTest::newRow("unterminated") << QByteArray("{\"a\":\"1") << false;
        QTest::newRow("missing value") << QByteArray("{\"a\":}") << false;
        QTest::newRow("trailing comma") << QByteArray("{\"a\":\"1\",}") << false;
        QTest::newRow("truer") << QByteArray("{\"a\":truer}") << false;
        QTest::newRow("two objects") << QByteArray("{}{}") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("array") << QByteArray("[]") << false;
        QTest::newRow("text") << QByteArray("\"{}\"") << false;
    }

    void readerAgreesWithLibrary() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, written);
        const auto read = outcome(&KvStore::reading, bytes);
        // Both answers go through outcome(), so a text refused by one reader and read as no object
        // by the other counts as a difference.
        QCOMPARE(read, outcome(&KvStoreTestAccess::libraryReading, bytes));
        // What simdjson calls no JSON, nlohmann must refuse too: the store takes its verdict.
        simdjson::dom::parser parser;
        simdjson::dom::element root;
        if (JsonDom::parse(parser, bytes, root) == JsonDom::Outcome::notJson) {
            QVERIFY(!Json::accept(bytes.begin(), bytes.end()));
        }
        if (written) {
            QCOMPARE(read, std::optional(std::optional(bytes)));
        }
    }

    // Files the store wrote, whole and with one byte changed anywhere: every whole one reads
    // back to its bytes, and every changed one reads as the library reads it, or is refused
    // by both.
    void readerOnWrittenAndDamagedFiles() {
        // The fixed seed makes each run try the same files, so a failure can be repeated.
        QRandomGenerator random(20261218);
        // D83D and DE00 stand as separate units: side by side in that order they form an emoji,
        // otherwise they are unpaired surrogates. Quotes, backslashes and control characters force
        // escapes.
        const char16_t alphabet[] = {u'a',  u'"', u'\\', u'/',   u':',   u',', u'{', 0x01, 0x1F,
                                     u'\n', 0x7F, 0x439, 0xD83D, 0xDE00, u'u', u'0', u't'};
        const char damage[] = {'"', '\\', ',', ':', '{', '}',    't',
                               'f', 'u',  '0', 'a', ' ', '\x01', '\xff'};
        // Counts damaged files that still gave a map; a total of 0 would mean that the rounds had
        // compared no damaged maps at all.
        int readAfterDamage = 0;
        for (int round = 0; round < 300; ++round) {
            const auto store = KvStore::open(_file, {});
            for (int k = 0; k < 4; ++k) {
                QString text;
                for (int i = int(random.bounded(30)); i > 0; --i) {
                    text.append(QChar(alphabet[random.bounded(int(std::size(alphabet)))]));
                }
                // The digit in the key keeps the three text entries apart even when their random
                // parts are equal; the third entry is the boolean.
                if (k == 2) {
                    store->setBool(text + QString::number(k), random.bounded(2) == 0);
                } else {
                    store->setString(QString::number(k) + text, text);
                }
            }
            const QByteArray written = readAll(_file);
            QCOMPARE(KvStore::reading(written), std::optional<QByteArray>(written));
            QByteArray damaged = written;
            damaged[random.bounded(int(damaged.size()))] =
                damage[random.bounded(int(std::size(damage)))];
            const auto read = outcome(&KvStore::reading, damaged);
            QCOMPARE(read, outcome(&KvStoreTestAccess::libraryReading, damaged));
            if (read && *read) {
                ++readAfterDamage;
            }
            // Without this the next round would open the leftovers of the last one and the map
            // would keep growing.
            QFile::remove(_file);
        }
        // Changes inside the texts (a letter for a letter) still read.
        QVERIFY(readAfterDamage > 0);
    }

    // A process that writes the store in a loop is killed at random moments; every time,
    // the file on disk must load as one complete store.
    void killedWriterNeverLeavesTornFile() {
        const QString writer = TestSupport::helperProgram(QStringLiteral("store_writer"));
        QVERIFY2(QFileInfo::exists(writer), qPrintable(writer));
        auto* random = QRandomGenerator::global();
        int lastRound = -1;
        for (int attempt = 0; attempt < 40; ++attempt) {
            QProcess process;
            process.start(writer, {_file});
            // The kill is timed from the writer's first output, so the 5 to 39 ms fall into its
            // working time and not into its start. SIGKILL cannot be caught, so the writer gets no
            // chance to finish a write.
            QVERIFY(process.waitForReadyRead(10000));
            QTest::qWait(int(random->bounded(5, 40)));
            ::kill(pid_t(process.processId()), SIGKILL);
            QVERIFY(process.waitForFinished(10000));

            // The bytes are read before KvStore opens the file, because opening repairs: it would
            // move a torn file aside and hide it. QJsonDocument serves as a parser independent of
            // the store.
            const QByteArray bytes = readAll(_file);
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
            QVERIFY2(
                error.error == QJsonParseError::NoError,
                qPrintable(QStringLiteral("attempt %1: %2").arg(attempt).arg(error.errorString())));
            const QJsonObject object = doc.object();
            const QString round = object.value(QStringLiteral("round")).toString();
            const QString payload = object.value(QStringLiteral("payload")).toString();
            QVERIFY(!round.isEmpty());
            // round and payload are written by two calls: the payload is this round's or
            // the previous one's, and always whole.
            const int number = round.toInt();
            // The payload is its round number, a colon and round % 5000 + 1 characters. Round 7
            // has 8 of them, round 5000 has 1, so a text cut short is noticed by its length.
            const qsizetype colon = payload.indexOf(QLatin1Char(':'));
            QVERIFY(colon > 0);
            const int payloadRound = payload.left(colon).toInt();
            QVERIFY2(payloadRound == number || payloadRound == number - 1,
                     qPrintable(payload.left(40)));
            QCOMPARE(payload.size() - colon - 1, payloadRound % 5000 + 1);
            // lastRound is carried over the attempts: each writer goes on from the number the last
            // one left, so a smaller one means that a finished write disappeared.
            QVERIFY2(number >= lastRound, "a round went back: a write was lost");
            lastRound = number;
            // The next writer starts from the store the killed one left.
            const auto reopened = KvStore::open(_file, {});
            QCOMPARE(reopened->getString(QStringLiteral("round")), std::optional<QString>(round));
        }
        // A last round above 40 after 40 attempts shows that the writers made progress between the
        // kills.
        QVERIFY(lastRound > 40);
        // An entry here would mean that one of the reopenings had to repair the file.
        QCOMPARE(logMessages(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestKvStore)
#include "tst_kv_store.moc"
