// Migration of the earlier generation's MMKV store, with data files built byte by byte.
#include "storage/kv_store.h"
#include "storage/legacy_mmkv.h"
#include "test_support.h"
#include "utils/logger.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using TestSupport::readAll;
using TestSupport::writeFile;

namespace {

// Emits seven bits per byte, lowest group first. For 300 the low group 0x2c gets the continuation
// bit and becomes 0xac, then the remaining 2 follows as 0x02. The loop tests at the end so that
// zero still yields one 0x00 byte.
QByteArray varint(quint64 value) {
    QByteArray out;
    do {
        char byte = char(value & 0x7f);
        value >>= 7;
        if (value) {
            // The high bit is set only while bits remain, so a clear high bit marks the last byte.
            byte = char(byte | 0x80);
        }
        out.append(byte);
    } while (value);
    return out;
}

// The length prefix counts the data alone, not itself; empty data becomes a single 0x00.
QByteArray bytes(const QByteArray& data) {
    return varint(quint64(data.size())) + data;
}

// Encoded values as the earlier application stored them.
QByteArray text(const QByteArray& utf8) {
    // Text carries its own length, and record() wraps the value in a second one: record("k",
    // text("a")) is 01 6b 02 01 61. Dropping either prefix would shift everything the reader sees
    // after it.
    return bytes(utf8);
}
QByteArray boolean(bool value) {
    return varint(value ? 1 : 0);
}

// An empty value leaves just a zero length after the key, which is how the rows below express a
// deletion.
QByteArray record(const QByteArray& key, const QByteArray& value) {
    return bytes(key) + bytes(value);
}

// Little-endian regardless of the host: 4000 becomes a0 0f 00 00.
QByteArray u32(quint32 value) {
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i) {
        out[i] = char((value >> (8 * i)) & 0xff);
    }
    return out;
}

// A data file: the size header, the skipped leading integer, then the records.
QByteArray dataFile(const QByteArray& records, qint64 headerSize = -1) {
    // The header counts this leading varint as well as the records, so it is built into the
    // content before the size is taken.
    const QByteArray content = varint(records.size()) + records;
    // A negative headerSize means "use the true size"; zero or more writes a deliberately chosen
    // header over the same content.
    return u32(quint32(headerSize >= 0 ? headerSize : content.size())) + content;
}

// Builds a zero-filled meta file with the version at offset 4, the content size at 28 and the
// expiry flag at 104. A field that would not fit in the requested length is left out, and a
// negative actualSize leaves the size at zero.
QByteArray metaFile(quint32 version, qint64 actualSize, bool expiry, int length = 112) {
    QByteArray meta(length, '\0');
    // Replacing four bytes with four keeps the array length, and so the later offsets, unchanged.
    meta.replace(4, 4, u32(version));
    if (actualSize >= 0 && length >= 32) {
        meta.replace(28, 4, u32(quint32(actualSize)));
    }
    if (expiry && length >= 112) {
        meta[104] = 1;
    }
    return meta;
}

// The used content size a meta file records for those records.
qint64 contentSize(const QByteArray& records) {
    // Matches the header value dataFile() computes by default: the leading varint plus the
    // records, without the four header bytes. For record("k", text("v")) that is 1 + 5 = 6.
    return varint(records.size()).size() + records.size();
}

using Files = QList<QPair<QString, QByteArray>>; // relative path → content

} // namespace

class TestLegacyMmkv : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before every data row too, so messages logged by one migration cannot
    // leak into the log comparison of the next.
    void init() { vpnLogBuffer().clear(); }

    // Whole migrations: files in the two legacy folders → the new store's content.
    void migrate_data() {
        QTest::addColumn<Files>("files");
        QTest::addColumn<QByteArray>("store");
        QTest::addColumn<QString>("logged"); // empty: nothing logged

        // The same key twice, so the result depends on records being applied in file order.
        const QByteArray abc = record("k", text("a")) + record("k", text("b"));
        QTest::newRow("no legacy folders") << Files{} << QByteArray("{}") << QString();
        QTest::newRow("later record wins")
            << Files{{"app/mmkv/mmkv.default", dataFile(abc)}} << QByteArray(R"({"k":"b"})")
            << QStringLiteral("ℹ Данные перенесены из MMKV: 1 ключей");
        // Three records leave one key: the last one removes k, and the logged number counts
        // surviving keys rather than records read.
        QTest::newRow("empty value deletes")
            << Files{{"app/mmkv/mmkv.default",
                      dataFile(record("k", text("a")) + record("x", text("y")) + record("k", ""))}}
            << QByteArray(R"({"x":"y"})")
            << QStringLiteral("ℹ Данные перенесены из MMKV: 1 ключей");
        // The raw values carry no type, so the key name decides: auto_select is the varint 01,
        // while app_language is the length-prefixed 02 65 6e.
        QTest::newRow("booleans for auto_select only")
            << Files{{"app/mmkv/mmkv.default", dataFile(record("auto_select", boolean(true)) +
                                                        record("app_language", text("en")))}}
            << QByteArray(R"({"auto_select":true,"app_language":"en"})")
            << QStringLiteral("ℹ Данные перенесены из MMKV: 2 ключей");
        // A stored false must come through as a key with the value false, not be mistaken for an
        // absent one.
        QTest::newRow("auto_select false")
            << Files{{"app/mmkv/mmkv.default", dataFile(record("auto_select", boolean(false)))}}
            << QByteArray(R"({"auto_select":false})")
            << QStringLiteral("ℹ Данные перенесены из MMKV: 1 ключей");
        // 0xc3 announces a two-byte sequence but 0x28 cannot continue it, so that value is
        // dropped. 0xff never occurs in UTF-8; in a key it turns into U+FFFD, the bytes ef bf bd,
        // and the entry survives.
        QTest::newRow("invalid UTF-8 text dropped, invalid key replaced")
            << Files{{"app/mmkv/mmkv.default",
                      dataFile(record("bad", text("\xc3\x28")) + record("k\xff", text("ok")))}}
            << QByteArray("{\"k\xef\xbf\xbd\":\"ok\"}")
            << QStringLiteral("ℹ Данные перенесены из MMKV: 1 ключей");
        // 0x80 promises another byte that never comes. The migration still finishes and logs, with
        // zero keys.
        QTest::newRow("undecodable auto_select dropped")
            << Files{{"app/mmkv/mmkv.default", dataFile(record("auto_select", "\x80"))}}
            << QByteArray("{}") << QStringLiteral("ℹ Данные перенесены из MMKV: 0 ключей");
        QTest::newRow("empty key skipped")
            << Files{{"app/mmkv/mmkv.default",
                      dataFile(record("", text("x")) + record("k", text("v")))}}
            << QByteArray(R"({"k":"v"})")
            << QStringLiteral("ℹ Данные перенесены из MMKV: 1 ключей");
        // The tail announces a five-byte key but holds one byte. The literal is split because
        // "\x05c" would be read as the single escape 0x5c.
        QTest::newRow("truncated record keeps the earlier ones")
            << Files{{"app/mmkv/mmkv.default",
                      dataFile(record("a", text("1")) + record("b", text("2")) +
                               QByteArray("\x05"
                                          "c"))}}
            << QByteArray(R"({"a":"1","b":"2"})")
            << QStringLiteral("ℹ Данные перенесены из MMKV: 2 ключей");
        QTest::newRow("header size beyond the file is clamped")
            << Files{{"app/mmkv/mmkv.default", dataFile(record("a", text("1")), 4000)}}
            << QByteArray(R"({"a":"1"})")
            << QStringLiteral("ℹ Данные перенесены из MMKV: 1 ключей");

        // Meta files.
        const QByteArray suffixed =
            record("k", text("v") + "\x01\x02\x03\x04") + record("t", "abcd");
        // Each value loses its last four bytes: k is left with the encoded "v", while t consists
        // of nothing but the suffix and ends up empty, so it yields no key.
        QTest::newRow("version 4 expiry suffix dropped")
            << Files{{"app/mmkv/mmkv.default", dataFile(suffixed)},
                     {"app/mmkv/mmkv.default.crc", metaFile(4, contentSize(suffixed), true)}}
            << QByteArray(R"({"k":"v"})")
            << QStringLiteral("ℹ Данные перенесены из MMKV: 1 ключей");
        // Cutting four bytes here would leave a length of 5 followed by only "v", which could not
        // be decoded, so the intact value shows that nothing was cut.
        QTest::newRow("version 3 ignores the expiry flag")
            << Files{{"app/mmkv/mmkv.default", dataFile(record("k", text("value")))},
                     {"app/mmkv/mmkv.default.crc",
                      metaFile(3, contentSize(record("k", text("value"))), true)}}
            << QByteArray(R"({"k":"value"})")
            << QStringLiteral("ℹ Данные перенесены из MMKV: 1 ключей");
        const QByteArray two = record("a", text("1")) + record("b", text("2"));
        // One byte of leading varint plus the five bytes of the first record gives 6, out of 11 in
        // the content; the cut therefore falls exactly between the two records.
        QTest::newRow("version 3 size cuts the content")
            << Files{{"app/mmkv/mmkv.default", dataFile(two)},
                     {"app/mmkv/mmkv.default.crc",
                      metaFile(3, 1 + record("a", text("1")).size(), false)}}
            << QByteArray(R"({"a":"1"})")
            << QStringLiteral("ℹ Данные перенесены из MMKV: 1 ключей");
        QTest::newRow("version 3 size larger than the file is ignored")
            << Files{{"app/mmkv/mmkv.default", dataFile(two)},
                     {"app/mmkv/mmkv.default.crc", metaFile(3, 100000, false)}}
            << QByteArray(R"({"a":"1","b":"2"})")
            << QStringLiteral("ℹ Данные перенесены из MMKV: 2 ключей");
        // At 100 bytes the flag's offset 104 lies past the end, so metaFile() writes the version
        // and size but no flag.
        QTest::newRow("short meta file is ignored")
            << Files{{"app/mmkv/mmkv.default", dataFile(record("k", text("value")))},
                     {"app/mmkv/mmkv.default.crc",
                      metaFile(4, contentSize(record("k", text("value"))), true, 100)}}
            << QByteArray(R"({"k":"value"})")
            << QStringLiteral("ℹ Данные перенесены из MMKV: 1 ключей");

        // Which folder is used.
        QTest::newRow("documents folder when the first has no data file")
            << Files{{"docs/mmkv/mmkv.default", dataFile(record("k", text("docs")))}}
            << QByteArray(R"({"k":"docs"})")
            << QStringLiteral("ℹ Данные перенесены из MMKV: 1 ключей");
        // The explicit length 2 is needed because the zero byte would otherwise end the literal.
        QTest::newRow("a data file under 4 bytes counts as none")
            << Files{{"app/mmkv/mmkv.default", QByteArray("\x01\x00", 2)},
                     {"docs/mmkv/mmkv.default", dataFile(record("k", text("docs")))}}
            << QByteArray(R"({"k":"docs"})")
            << QStringLiteral("ℹ Данные перенесены из MMKV: 1 ключей");
        // The file is five bytes, a header of 1 and a zero varint, so it passes the four-byte
        // minimum and stops the search although it holds no records.
        QTest::newRow("the first usable folder wins, even when empty")
            << Files{{"app/mmkv/mmkv.default", dataFile("")},
                     {"docs/mmkv/mmkv.default", dataFile(record("k", text("docs")))}}
            << QByteArray("{}") << QStringLiteral("ℹ Данные перенесены из MMKV: 0 ключей");
    }

    void migrate() {
        // The Files alias is required here: the comma inside the pair type would split the macro's
        // arguments.
        QFETCH(Files, files);
        QFETCH(QByteArray, store);
        QFETCH(QString, logged);
        QTemporaryDir dir;
        for (const auto& [path, content] : files) {
            writeFile(dir.filePath(path), content);
        }
        const QString file = dir.filePath(QStringLiteral("app/teko_store.json"));
        // The order is the priority: the second folder matters only when the first has no usable
        // data file.
        const QStringList folders{dir.filePath(QStringLiteral("app/mmkv")),
                                  dir.filePath(QStringLiteral("docs/mmkv"))};
        const auto opened = KvStore::open(file, folders);
        // Compares the file on disk, so the migrated content must already have been written when
        // open() returns.
        QCOMPARE(readAll(file), store);
        QStringList log;
        for (const VpnLogEntry& entry : vpnLogBuffer().entries()) {
            log << entry.message();
        }
        // The whole list is compared, so an extra message fails the row just as a missing one
        // does.
        QCOMPARE(log, logged.isEmpty() ? QStringList() : QStringList{logged});

        // Read once: with the new store in place the legacy files are not read again.
        vpnLogBuffer().clear();
        const auto again = KvStore::open(file, folders);
        // The second store is checked through its in-memory encoding, which shows that the written
        // file loads back to the same content.
        QCOMPARE(again->encode(), store);
        QCOMPARE(vpnLogBuffer().size(), 0);
    }

    void varintLimits_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<quint64>("value");
        // Built by count and fill, since a "\0" literal would give an empty array.
        QTest::newRow("zero") << QByteArray(1, '\0') << true << quint64(0);
        QTest::newRow("two bytes") << QByteArray("\xac\x02") << true << quint64(300);
        // Nine bytes supply 63 bits and the tenth supplies the last one, which makes this the
        // longest accepted encoding.
        QTest::newRow("ten bytes") << QByteArray("\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01") << true
                                   << quint64(UINT64_MAX);
        QTest::newRow("eleven bytes")
            << QByteArray("\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01") << false << quint64(0);
        QTest::newRow("runs out") << QByteArray("\x80\x80") << false << quint64(0);
        QTest::newRow("empty") << QByteArray() << false << quint64(0);
    }

    void varintLimits() {
        QFETCH(QByteArray, input);
        QFETCH(bool, ok);
        QFETCH(quint64, value);
        LegacyMmkv::Reader reader(input, 0, input.size());
        try {
            // For a bad input this call has to throw; if it returned instead, the check of ok
            // below would fail the row even when the value happened to be 0.
            QCOMPARE(reader.varint(), value);
            QVERIFY(ok);
        } catch (const LegacyMmkv::Reader::Error& error) {
            QVERIFY(!ok);
            QCOMPARE(QByteArray(error.what()), QByteArray("varint"));
        }
    }

    void byteStringLengths_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("ok");
        QTest::newRow("fits") << QByteArray("\x02hi") << true;
        QTest::newRow("past the end") << QByteArray("\x03hi") << false;
        // The varint itself is valid, but its value is -1 as a signed number. It has to be refused
        // as a length, which is why the expected error is "length" and not "varint".
        QTest::newRow("negative as signed 64-bit")
            << QByteArray("\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01") << false;
    }

    void byteStringLengths() {
        QFETCH(QByteArray, input);
        QFETCH(bool, ok);
        LegacyMmkv::Reader reader(input, 0, input.size());
        try {
            QCOMPARE(reader.bytes(), QByteArray("hi"));
            QVERIFY(ok);
        } catch (const LegacyMmkv::Reader::Error& error) {
            QVERIFY(!ok);
            QCOMPARE(QByteArray(error.what()), QByteArray("length"));
        }
    }

    void decoders() {
        QCOMPARE(LegacyMmkv::decodeString(text("привет")),
                 std::optional<QString>(QStringLiteral("привет")));
        // The prefix promises five bytes and two follow. The literal is split so that "ab" is not
        // absorbed into the hex escape.
        QCOMPARE(LegacyMmkv::decodeString(QByteArray("\x05"
                                                     "ab")),
                 std::nullopt);
        QCOMPARE(LegacyMmkv::decodeBool(boolean(true)), std::optional<bool>(true));
        // Any nonzero varint counts as true, while empty input gives no value instead of false.
        QCOMPARE(LegacyMmkv::decodeBool(varint(7)), std::optional<bool>(true));
        QCOMPARE(LegacyMmkv::decodeBool(QByteArray()), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestLegacyMmkv)
#include "tst_legacy_mmkv.moc"
