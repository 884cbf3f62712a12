// The stored profile list: its JSON form, lenient-but-typed reading, order-keeping changes.
#include "features/profiles/profile_repository.h"
#include "profiles_test_support.h"
#include "storage/kv_store.h"
#include "test_support.h"
#include "utils/errors.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Every field follows from the id and the subscription, so two calls with the same arguments give
// equal profiles. Tests rely on this when they compare a list read from the store with freshly
// built values. The expiry and the subscription address are left out.
Profile profile(const QString& id, const std::optional<QString>& subscriptionId = std::nullopt) {
    return Profile(id, QStringLiteral("name ") + id, ProfileProtocol::trojan,
                   QStringLiteral("h.example"), 443, QStringLiteral("pw"), true,
                   QStringLiteral("trojan://pw@h.example:443"), std::nullopt,
                   QStringLiteral("name ") + id, std::nullopt, subscriptionId);
}

// Keeps list order and repeated ids, so a comparison on the result checks positions and copies as
// well as membership.
QStringList ids(const QList<Profile>& profiles) {
    QStringList out;
    for (const Profile& p : profiles) {
        out << p.id();
    }
    return out;
}

// Profiles whose strings hold everything that needs escaping, with neighbours whose
// expiries compare in every way and one of each protocol.
QList<Profile> trickyProfiles() {
    // Mixes a quote, a backslash, a newline, control characters, Cyrillic and a flag made of
    // surrogate pairs. The high surrogate 0xD800 followed by a plain question mark has no valid
    // UTF-8 form, so a list that went through UTF-8 need not equal the one that was written.
    const QString tricky =
        QStringLiteral("q\" b\\ n\n c\u0001 \u007f ё 🇩🇪 ") + QChar(0xD800) + QStringLiteral("?");
    // These three values are one instant in three time specifications. QDateTime compares
    // instants, so they are equal although their texts differ: 10:20:30.456 with a Z for UTC,
    // 13:20:30.456 for the +03:00 offset, and the machine's own clock time for local.
    const QDateTime utc(QDate(2026, 3, 1), QTime(10, 20, 30, 456), Qt::UTC);
    const QDateTime local = utc.toLocalTime();
    const QDateTime offset = utc.toOffsetFromUtc(3 * 3600);
    // The order matters here. Neighbours are equal with the same text, then equal with different
    // texts, then absent, then of unusual year lengths, then one millisecond off the first. An
    // encoder that reused the previous expiry's text whenever two expiries compare equal would
    // write a wrong text at the change from UTC to local. The last entry is an optional that does
    // hold a value, but an invalid date-time.
    const QList<std::optional<QDateTime>> expiries{
        utc,
        utc,
        local,
        local,
        offset,
        utc,
        std::nullopt,
        QDateTime(QDate(999, 1, 2), QTime(3, 4, 5), Qt::UTC),
        QDateTime(QDate(12345, 6, 7), QTime(8, 9, 10, 11), Qt::UTC),
        utc.addMSecs(1),
        QDateTime()};
    QList<Profile> profiles;
    for (qsizetype i = 0; i < expiries.size(); ++i) {
        // With eleven expiries, the entries at 2, 5 and 8 get no user id, server name,
        // subscription address or subscription id, so null values stand between filled ones.
        const bool bare = i % 3 == 2;
        const auto optionalText = [&](const QString& text) {
            return bare ? std::optional<QString>() : std::optional<QString>(text);
        };
        // The index at the end of the id keeps ids distinct. The port starts at -3 and then grows
        // by 1000, so the list holds a negative number as well as three-digit and four-digit ones,
        // and the flag for TLS alternates.
        profiles.append(Profile(
            tricky + QString::number(i), tricky, ProfileProtocol(i % 6), tricky, int(i) * 1000 - 3,
            optionalText(tricky), i % 2 == 0, tricky, expiries[i], optionalText(tricky),
            optionalText(QStringLiteral("https://e/s?a=\"b\"")), optionalText(tricky)));
    }
    return profiles;
}

} // namespace

// Qt Test runs initTestCase first and then the other private slots, calling each one once per row
// of its matching _data slot. The tests share only the temporary folder and the current store.
// Those that need a stored list call freshStore for a clean file, build a repository on it, and
// judge the outcome through the repository, through a second store opened on the same file, or
// both.
class TestProfileRepository : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;
    // Owns the store that freshStore opened last. References to it, and repositories built on it,
    // are usable only until the next call of freshStore.
    std::unique_ptr<KvStore> _store;

    // A real store file in a fresh folder, optionally holding a stored list.
    KvStore& freshStore(const std::optional<QString>& savedProfiles = std::nullopt) {
        const QString file = _dir.filePath(QStringLiteral("repo/teko_store.json"));
        QDir(_dir.filePath(QStringLiteral("repo"))).removeRecursively();
        // The assignment destroys the previous store only after the new one is open. From here on,
        // a repository made on the earlier store must not be used.
        _store = KvStore::open(file, {});
        // Without a value the key stays absent, while an empty string is really stored as empty
        // text. The two cases are different inputs for the repository.
        if (savedProfiles) {
            _store->setString(QStringLiteral("saved_profiles"), *savedProfiles);
        }
        return *_store;
    }

    QString storedProfiles() const {
        // What another process would read: the store file itself.
        auto reopened = KvStore::open(_store->filePath(), {});
        // An absent key becomes a null string, which the repository's decoder reads as an empty
        // list, just like an empty stored text.
        return reopened->getString(QStringLiteral("saved_profiles")).value_or(QString());
    }

private slots:
    void initTestCase() {
        // Before the process-wide store exists, the repository refuses with its state error.
        try {
            // The constructor without arguments uses the process-wide store. This check has to
            // stay ahead of openStoreIn below, which would otherwise take away the state it tests.
            ProfileRepository repository;
            QFAIL("constructed without a store");
        } catch (const StateError& error) {
            QCOMPARE(error.text(), QStringLiteral("KvStore.init() не вызван"));
        }
        ProfilesTest::openStoreIn(_dir);
        ProfilesTest::useLanguage(AppLanguage::en);
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    }

    // Compares the dumped text rather than the trees, so the order of the keys counts too. The
    // first profile fills every optional field and the second leaves them all out, which between
    // them covers both written forms of each optional.
    void jsonHasAllKeysInOrder() {
        const Profile full(QStringLiteral("id1"), QStringLiteral("N"), ProfileProtocol::shadowsocks,
                           QStringLiteral("h"), 8388, QStringLiteral("aes"), false,
                           QStringLiteral("ss://x"),
                           QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC), QStringLiteral("S"),
                           QStringLiteral("https://e/s"), QStringLiteral("s1"));
        const QString fullJson =
            uR"({"id":"id1","name":"N","protocol":"shadowsocks","host":"h","port":8388,)"
            R"("userId":"aes","tlsEnabled":false,"rawKey":"ss://x","expiresAt":"2026-03-01T00:00:00.000Z",)"
            R"("serverName":"S","subscriptionUrl":"https://e/s","subscriptionId":"s1"})"_s;
        QCOMPARE(dumpCompact(full.toJson()), fullJson);
        // Absent optionals must be written as null and not dropped, so that every stored element
        // has the same twelve keys.
        const Profile bare(QStringLiteral("id2"), QStringLiteral("N"), ProfileProtocol::vmess,
                           QStringLiteral("h"), 1, std::nullopt, true, QStringLiteral("vmess://x"),
                           std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        const QString bareJson =
            uR"({"id":"id2","name":"N","protocol":"vmess","host":"h","port":1,"userId":null,)"
            R"("tlsEnabled":true,"rawKey":"vmess://x","expiresAt":null,"serverName":null,)"
            R"("subscriptionUrl":null,"subscriptionId":null})"_s;
        QCOMPARE(dumpCompact(bare.toJson()), bareJson);
        // The way back must restore an equal profile. The second argument is the name for elements
        // without one; it can be empty because both elements carry a name.
        QCOMPARE(Profile::fromJson(full.toJson(), QString()), std::optional<Profile>(full));
        QCOMPARE(Profile::fromJson(bare.toJson(), QString()), std::optional<Profile>(bare));
    }

    // The list is written without a JSON tree; it must be the text dumping the tree gives,
    // whatever the strings hold and however the expiries of neighbours compare.
    void encodeMatchesTreeDump() {
        const QList<Profile> profiles = trickyProfiles();
        // Zero covers the bare brackets, one covers an element without a separating comma, and the
        // full list covers commas and everything that depends on the previous element.
        for (qsizetype count : {qsizetype(0), qsizetype(1), profiles.size()}) {
            Json array = Json::array();
            for (qsizetype i = 0; i < count; ++i) {
                array.push_back(profiles[i].toJson());
            }
            const QString text = dumpCompact(array);
            QCOMPARE(ProfileRepository::encode(profiles.mid(0, count)), text);
            // The stored form: the string literal of that text, as the store's file holds it.
            QCOMPARE(ProfileRepository::encodeLiteral(profiles.mid(0, count)),
                     QByteArray::fromStdString(dumpCompactUtf8(Json(text.toStdString()))));
        }
    }

    // A start reads the stored list with simdjson. Whatever the text, it must read as
    // nlohmann's tree reads it: every written list, every list with one byte changed, and
    // the forms the writer never makes.
    void readerAgreesWithLibrary() {
        const QList<Profile> tricky = trickyProfiles();
        for (qsizetype count : {qsizetype(0), qsizetype(1), tricky.size()}) {
            const QByteArray written = ProfileRepository::encode(tricky.mid(0, count)).toUtf8();
            const QList<Profile> read = ProfileRepository::decodeUtf8(written, u"untitled"_s);
            QCOMPARE(read.size(), count);
            // The result is compared with the library's reading and not with the original list,
            // because the lone surrogate in the texts is lost on the way through UTF-8.
            QCOMPARE(read, ProfileRepository::decodeWithLibrary(written, u"untitled"_s));
        }
        const QByteArray written = ProfileRepository::encode(tricky).toUtf8();
        // The fixed seed makes each run damage the same places, so a disagreement can be
        // reproduced.
        QRandomGenerator random(20261218);
        // The bytes are JSON's structural characters, letters that begin literals or escapes,
        // digits, a sign, a blank, a control character and one plain letter. It is an array of
        // characters and not a string, so its size is exactly the number of entries, with no
        // terminating zero to pick by accident.
        const char damage[] = {'"', '\\', ',', ':', '{', '}', '[',    ']', 't',
                               'n', 'u',  '0', '9', '-', ' ', '\x01', 'a'};
        int read = 0;
        for (int round = 0; round < 3000; ++round) {
            // Each round starts from the intact text, so at most one byte differs. The position is
            // a byte offset, which may fall inside a multi-byte character or an escape and so also
            // yields invalid UTF-8.
            QByteArray damaged = written;
            damaged[random.bounded(int(damaged.size()))] =
                damage[random.bounded(int(std::size(damage)))];
            const QList<Profile> profiles = ProfileRepository::decodeUtf8(damaged, u"untitled"_s);
            QCOMPARE(profiles, ProfileRepository::decodeWithLibrary(damaged, u"untitled"_s));
            // Counts the rounds that still gave profiles. If every damaged text were rejected,
            // both readers would agree on empty lists alone and the comparison above would show
            // little.
            read += profiles.isEmpty() ? 0 : 1;
        }
        // Changes inside the texts (a letter for a letter) still read.
        QVERIFY(read > 0);
    }

    // Lenient about missing and null keys, strict about types, one element of the wrong kind
    // empties the list; repeated keys and large numbers read as the tree reads them.
    void readerOnOtherForms_data() {
        // The count says only how many profiles a text gives. Their field values are checked by
        // comparing with the library's reading, so a row needs no expected profile.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("count"); // profiles read
        QTest::newRow("empty list") << QByteArray("[]") << 0;
        QTest::newRow("blanks") << QByteArray(" [ { \"id\" : \"a\" } ]\n") << 1;
        QTest::newRow("no keys") << QByteArray("[{}]") << 1;
        QTest::newRow("nulls") << QByteArray("[{\"id\":null,\"name\":null,\"port\":null,"
                                             "\"tlsEnabled\":null,\"expiresAt\":null}]")
                               << 1;
        QTest::newRow("unknown key") << QByteArray("[{\"id\":\"a\",\"extra\":[1,{}]}]") << 1;
        QTest::newRow("unknown protocol") << QByteArray("[{\"protocol\":\"carrier pigeon\"}]") << 1;
        QTest::newRow("repeated key")
            << QByteArray("[{\"id\":\"a\",\"port\":1,\"id\":\"b\"}]") << 1;
        // The last of two equal keys decides. Here the number replaces the valid text before it
        // and empties the list, while in the next row a final null counts as a missing id and the
        // profile stays.
        QTest::newRow("repeated key, last of a wrong type")
            << QByteArray("[{\"id\":\"a\",\"id\":1}]") << 0;
        QTest::newRow("repeated key, last null") << QByteArray("[{\"id\":\"a\",\"id\":null}]") << 1;
        QTest::newRow("port as a fraction") << QByteArray("[{\"port\":443.9}]") << 1;
        QTest::newRow("port negative fraction") << QByteArray("[{\"port\":-2.5e0}]") << 1;
        // This row and the next four cover the ways a JSON number can be held: a signed 64-bit
        // integer, a floating-point value once the digits exceed 64 bits in either direction, the
        // largest unsigned 64-bit integer, and a huge float. None may reject the profile, and both
        // readers must arrive at the same port.
        QTest::newRow("port beyond int") << QByteArray("[{\"port\":99999999999}]") << 1;
        QTest::newRow("port beyond 64 bits")
            << QByteArray("[{\"port\":123456789012345678901234567890}]") << 1;
        QTest::newRow("port below 64 bits")
            << QByteArray("[{\"port\":-123456789012345678901234567890}]") << 1;
        QTest::newRow("port unsigned 64 bits")
            << QByteArray("[{\"port\":18446744073709551615}]") << 1;
        QTest::newRow("port huge float") << QByteArray("[{\"port\":1e300}]") << 1;
        QTest::newRow("port as text") << QByteArray("[{\"port\":\"443\"}]") << 0;
        QTest::newRow("port as a boolean") << QByteArray("[{\"port\":true}]") << 0;
        QTest::newRow("tls as a number") << QByteArray("[{\"tlsEnabled\":1}]") << 0;
        QTest::newRow("name as an object") << QByteArray("[{\"name\":{}}]") << 0;
        // A text that is no date only loses the expiry and keeps the profile. The number in the
        // next row is a wrong type, so it costs the whole list.
        QTest::newRow("expiry no date-time") << QByteArray("[{\"expiresAt\":\"soon\"}]") << 1;
        QTest::newRow("expiry as a number") << QByteArray("[{\"expiresAt\":5}]") << 0;
        QTest::newRow("second element wrong") << QByteArray("[{\"id\":\"a\"},{\"id\":[]}]") << 0;
        QTest::newRow("element no object") << QByteArray("[{\"id\":\"a\"},null]") << 0;
        QTest::newRow("object, no list") << QByteArray("{\"id\":\"a\"}") << 0;
        // The escapes stand for an accented letter, a slash and one emoji written as a surrogate
        // pair, which the reader has to join into a single character.
        QTest::newRow("escapes") << QByteArray("[{\"name\":\"\\u00e9\\/\\ud83d\\ude00\"}]") << 1;
        QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf[{\"id\":\"a\"}]") << 1;
        // The explicit length of 14 is needed: twelve bytes of list, the NUL and one stray
        // bracket. Without it QByteArray would stop at the NUL and the row would test an ordinary
        // list. The library takes the NUL as the end of the input, so the bracket after it must
        // not matter.
        QTest::newRow("NUL after the list") << QByteArray("[{\"id\":\"a\"}]\0]", 14) << 1;
        // The 1500 nested arrays are deeper than simdjson's default limit of 1024, and they sit
        // under a key that is ignored. The library has no such limit, so the profile must still be
        // read.
        QTest::newRow("nested deep")
            << QByteArray("[{\"x\":" + QByteArray(1500, '[') + QByteArray(1500, ']') + "}]") << 1;
        QTest::newRow("cut short") << QByteArray("[{\"id\":\"a\"}") << 0;
        QTest::newRow("invalid UTF-8") << QByteArray("[{\"id\":\"\xff\"}]") << 0;
    }

    void readerOnOtherForms() {
        QFETCH(QByteArray, text);
        QFETCH(int, count);
        const QList<Profile> read = ProfileRepository::decodeUtf8(text, u"untitled"_s);
        QCOMPARE(read.size(), count);
        QCOMPARE(read, ProfileRepository::decodeWithLibrary(text, u"untitled"_s));
    }

    // Four-digit years are formatted by hand; the text must be QDateTime's own.
    void dateTimeTextMatchesQt_data() {
        // The rows surround the range of four-digit years, from 1000 to 9999, with a year on
        // either side of it, a negative year and an invalid value. UTC, local and offset times
        // each appear because they differ in the ending of the text.
        QTest::addColumn<QDateTime>("time");
        QTest::newRow("UTC") << QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC);
        QTest::newRow("UTC, all fields")
            << QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC);
        QTest::newRow("local") << QDateTime(QDate(2026, 7, 15), QTime(1, 2, 3, 4), Qt::LocalTime);
        QTest::newRow("offset") << QDateTime(QDate(2026, 7, 15), QTime(1, 2, 3, 40),
                                             Qt::OffsetFromUTC, -5 * 3600);
        QTest::newRow("first four-digit year")
            << QDateTime(QDate(1000, 1, 1), QTime(0, 0), Qt::UTC);
        QTest::newRow("last four-digit year")
            << QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC);
        QTest::newRow("three-digit year") << QDateTime(QDate(999, 12, 31), QTime(12, 0), Qt::UTC);
        QTest::newRow("five-digit year")
            << QDateTime(QDate(10000, 1, 1), QTime(12, 0), Qt::LocalTime);
        QTest::newRow("year before 1") << QDateTime(QDate(-44, 3, 15), QTime(12, 0), Qt::UTC);
        QTest::newRow("invalid") << QDateTime();
    }

    void dateTimeTextMatchesQt() {
        QFETCH(QDateTime, time);
        QString expected = time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        // Only UTC times end in a Z. The row with the offset of minus five hours therefore expects
        // its own clock time without any mark, 2026-07-15T01:02:03.040. For the invalid value Qt
        // gives an empty text, and so must the function.
        if (time.timeSpec() == Qt::UTC) {
            expected += QLatin1Char('Z');
        }
        QCOMPARE(dateTimeToIso(time), expected);
    }

    void dateTimes_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("written"); // null: no expiry
        QTest::newRow("local time, no offset") << QStringLiteral("2026-03-01T00:00:00.000")
                                               << QStringLiteral("2026-03-01T00:00:00.000");
        QTest::newRow("UTC keeps its Z") << QStringLiteral("2026-03-01T10:20:30.456Z")
                                         << QStringLiteral("2026-03-01T10:20:30.456Z");
        // Three o'clock at +03:00 is midnight in UTC, so the instant is kept while the offset
        // itself is not.
        QTest::newRow("offset becomes UTC") << QStringLiteral("2026-03-01T03:00:00+03:00")
                                            << QStringLiteral("2026-03-01T00:00:00.000Z");
        QTest::newRow("without milliseconds")
            << QStringLiteral("2026-03-01T10:20:30") << QStringLiteral("2026-03-01T10:20:30.000");
        QTest::newRow("date only")
            << QStringLiteral("2026-03-01") << QStringLiteral("2026-03-01T00:00:00.000");
        QTest::newRow("not a date") << QStringLiteral("soon") << QString();
    }

    void dateTimes() {
        QFETCH(QString, stored);
        QFETCH(QString, written);
        // Starts from a complete valid element and changes only the expiry, so the outcome depends
        // on that text alone.
        Json json = profile(QStringLiteral("a")).toJson();
        json["expiresAt"] = stored.toStdString();
        const auto read = Profile::fromJson(json, QString());
        QVERIFY(read);
        // A null expected text means that the expiry is dropped. The profile itself must still be
        // there, as the check before this one demands.
        QCOMPARE(read->expiresAt().has_value(), !written.isNull());
        if (read->expiresAt()) {
            QCOMPARE(dateTimeToIso(*read->expiresAt()), written);
        }
    }

    void lenientReading_data() {
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("expected"); // the element as written back
        // No element below has these three keys, so each expected text ends with the same nulls.
        const QString rest =
            uR"("serverName":null,"subscriptionUrl":null,"subscriptionId":null})"_s;
        QTest::newRow("only an id: every default")
            << uR"({"id":"x"})"_s
            << uR"({"id":"x","name":"Untitled","protocol":"vless","host":"","port":0,"userId":null,"tlsEnabled":true,"rawKey":"","expiresAt":null,)"_s +
                   rest;
        QTest::newRow("nulls read as missing, unknown protocol as vless, port truncated")
            << uR"({"id":null,"name":null,"protocol":"wireguard","host":"h","port":443.9,"tlsEnabled":null,"expiresAt":null})"_s
            << uR"({"id":"","name":"Untitled","protocol":"vless","host":"h","port":443,"userId":null,"tlsEnabled":true,"rawKey":"","expiresAt":null,)"_s +
                   rest;
        // The port 1e30 does not fit an int and becomes the largest one, 2147483647. The fraction
        // 443.9 in the row above is cut to 443 and not rounded.
        QTest::newRow("unknown keys ignored, huge port clamped")
            << uR"({"id":"y","protocol":"tuic","port":1e30,"extra":[1]})"_s
            << uR"({"id":"y","name":"Untitled","protocol":"tuic","host":"","port":2147483647,"userId":null,"tlsEnabled":true,"rawKey":"","expiresAt":null,)"_s +
                   rest;
    }

    void lenientReading() {
        QFETCH(QString, element);
        QFETCH(QString, expected);
        const auto list = ProfileRepository::decode(QLatin1Char('[') + element + QLatin1Char(']'),
                                                    QStringLiteral("Untitled"));
        QCOMPARE(list.size(), 1);
        // Dumping the profile again compares all its keys at once, including the defaults filled
        // in for missing ones.
        QCOMPARE(dumpCompact(list.first().toJson()), expected);
    }

    void unreadableListIsEmpty_data() {
        QTest::addColumn<QString>("stored");
        // Stands first in the lists with a bad second element. Reading must not return this valid
        // profile alone: one bad element discards the whole list.
        const QString good = uR"({"id":"a","port":1})"_s;
        QTest::newRow("empty text") << QString();
        QTest::newRow("empty array") << QStringLiteral("[]");
        QTest::newRow("not JSON") << QStringLiteral("[{");
        QTest::newRow("an object, not an array") << good;
        QTest::newRow("an element that is no object") << QStringLiteral("[%1,3]").arg(good);
        QTest::newRow("port as text") << uR"([%1,{"id":"b","port":"443"}])"_s.arg(good);
        QTest::newRow("tlsEnabled as number") << uR"([%1,{"id":"b","tlsEnabled":1}])"_s.arg(good);
        QTest::newRow("userId as number") << uR"([%1,{"id":"b","userId":5}])"_s.arg(good);
        QTest::newRow("protocol as number") << uR"([%1,{"protocol":1}])"_s.arg(good);
        QTest::newRow("expiresAt as number") << uR"([%1,{"expiresAt":1}])"_s.arg(good);
    }

    void unreadableListIsEmpty() {
        QFETCH(QString, stored);
        // Goes through the stored text and the repository instead of calling the decoder, so it
        // also shows that an unreadable list leaves no active profile and raises no error.
        ProfileRepository repository(freshStore(stored));
        QVERIFY(repository.getAll().isEmpty());
        QVERIFY(!repository.getActive());
    }

    void untitledFollowsLanguage() {
        const QString stored = uR"([{"id":"a"}])"_s;
        ProfilesTest::useLanguage(AppLanguage::ru);
        // The replacement name depends on the language in use while the list is read, so each
        // repository is built and read before the language changes again. The comparisons wait
        // until English is back, because a failing one leaves the function at once and would leave
        // Russian set for later tests.
        const QString ru = ProfileRepository(freshStore(stored)).getAll().value(0).name();
        ProfilesTest::useLanguage(AppLanguage::en);
        const QString en = ProfileRepository(freshStore(stored)).getAll().value(0).name();
        QCOMPARE(ru, QStringLiteral("Без имени"));
        QCOMPARE(en, QStringLiteral("Untitled"));
    }

    void savedListSurvivesReopening() {
        KvStore& store = freshStore();
        {
            ProfileRepository repository(store);
            repository.replaceAll(
                {profile(QStringLiteral("a")), profile(QStringLiteral("b"), QStringLiteral("s1"))});
        }
        // A second store on the same path reads from the file, so the list cannot come from the
        // first store's memory.
        auto reopened = KvStore::open(store.filePath(), {});
        ProfileRepository again(*reopened);
        QCOMPARE(ids(again.getAll()), (QStringList{u"a"_s, u"b"_s}));
        QCOMPARE(again.getAll().at(1), profile(QStringLiteral("b"), QStringLiteral("s1")));
    }

    void active() {
        ProfileRepository empty(freshStore());
        QVERIFY(!empty.getActive());
        // An id that matches no profile is accepted. With an empty list there is nothing to fall
        // back to, so there is still no active profile.
        empty.setActiveId(QStringLiteral("x"));
        QVERIFY(!empty.getActive());

        ProfileRepository repository(freshStore());
        repository.replaceAll({profile(QStringLiteral("a")), profile(QStringLiteral("b")),
                               profile(QStringLiteral("b"))});
        QCOMPARE(repository.getActive()->id(), QStringLiteral("a"));
        repository.setActiveId(QStringLiteral("b"));
        QCOMPARE(repository.getActive()->id(), QStringLiteral("b"));
        // With profiles present, an unknown id falls back to the first one, here a, just as when
        // no id was ever set.
        repository.setActiveId(QStringLiteral("gone"));
        QCOMPARE(repository.getActive()->id(), QStringLiteral("a"));
        // The fallback is not written back.
        QCOMPARE(_store->getString(QStringLiteral("active_profile_id")),
                 std::optional<QString>(QStringLiteral("gone")));
    }

    void changes_data() {
        QTest::addColumn<QStringList>("before"); // "id" or "id@subscription"
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("after");
        // An operation below is a method name, then its argument, then any new profiles, separated
        // by blanks. In this list the subscription s holds the unbroken run b, c, d, and t holds
        // only f.
        const QStringList six{"a", "b@s", "c@s", "d@s", "e", "f@t"};
        QTest::newRow("add new goes first")
            << six << u"addOrReplace n"_s
            << QStringList{u"n"_s, u"a"_s, u"b@s"_s, u"c@s"_s, u"d@s"_s, u"e"_s, u"f@t"_s};
        QTest::newRow("add known keeps its place") << six << u"addOrReplace e"_s << six;
        QTest::newRow("remove takes every copy") << QStringList{u"a"_s, u"x"_s, u"b"_s, u"x"_s}
                                                 << u"remove x"_s << QStringList{u"a"_s, u"b"_s};
        QTest::newRow("remove by subscription")
            << six << u"removeBySubscription s"_s << QStringList{u"a"_s, u"e"_s, u"f@t"_s};
        // The three profiles of s leave and the two new ones go in at index 1, where b was, so the
        // profiles around them keep their order.
        QTest::newRow("refresh keeps the subscription's place")
            << six << u"replaceForSubscription s n1@s n2@s"_s
            << QStringList{u"a"_s, u"n1@s"_s, u"n2@s"_s, u"e"_s, u"f@t"_s};
        QTest::newRow("refresh with nothing removes")
            << six << u"replaceForSubscription s"_s << QStringList{u"a"_s, u"e"_s, u"f@t"_s};
        QTest::newRow("new subscription goes first")
            << six << u"replaceForSubscription u n1@u"_s
            << QStringList{u"n1@u"_s, u"a"_s, u"b@s"_s, u"c@s"_s, u"d@s"_s, u"e"_s, u"f@t"_s};
        // The new profile takes the place of b, the first one of s. The later d is removed without
        // a successor, and c keeps its order.
        QTest::newRow("scattered subscription gathers at its first place")
            << QStringList{u"a"_s, u"b@s"_s, u"c"_s, u"d@s"_s} << u"replaceForSubscription s n@s"_s
            << QStringList{u"a"_s, u"n@s"_s, u"c"_s};
        // The blank at the end makes the argument an empty string. Standalone profiles have no
        // subscription id at all, which must not be taken as equal to an empty one.
        QTest::newRow("standalone profiles are no subscription's")
            << QStringList{u"a"_s, u"b"_s} << u"removeBySubscription "_s
            << QStringList{u"a"_s, u"b"_s};
    }

    void changes() {
        QFETCH(QStringList, before);
        QFETCH(QString, operation);
        QFETCH(QStringList, after);
        auto make = [](const QString& written) {
            const QStringList parts = written.split(QLatin1Char('@'));
            return profile(parts[0],
                           parts.size() > 1 ? std::optional<QString>(parts[1]) : std::nullopt);
        };
        auto describe = [](const QList<Profile>& list) {
            QStringList out;
            for (const Profile& p : list) {
                out << p.id() + (p.subscriptionId() ? QLatin1Char('@') + *p.subscriptionId()
                                                    : QString());
            }
            return out;
        };
        QList<Profile> initial;
        for (const QString& written : before) {
            initial << make(written);
        }
        ProfileRepository repository(freshStore(ProfileRepository::encode(initial)));
        // Taking words from the front leaves only the new profiles in the list, which the last
        // branch below uses.
        QStringList words = operation.split(QLatin1Char(' '));
        const QString name = words.takeFirst();
        const QString argument = words.isEmpty() ? QString() : words.takeFirst();
        if (name == QLatin1String("addOrReplace")) {
            repository.addOrReplace(make(argument));
        } else if (name == QLatin1String("remove")) {
            repository.remove(argument);
        } else if (name == QLatin1String("removeBySubscription")) {
            // Any other name ends up in this branch, so a new operation needs its own condition
            // before it.
            repository.removeBySubscription(argument);
        } else {
            QList<Profile> fresh;
            for (const QString& written : words) {
                fresh << make(written);
            }
            repository.replaceForSubscription(argument, fresh);
        }
        QCOMPARE(describe(repository.getAll()), after);
        // Written through: the file holds the same list.
        QCOMPARE(describe(ProfileRepository::decode(storedProfiles(), QString())), after);
    }

    // Adding a pasted batch at once is adding each profile in turn, with one write. A token
    // is an id with primes for versions of it: "a'" replaces "a" with other content.
    void addOrReplaceAllIsAddOrReplaceInTurn_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("added");
        QTest::newRow("new ones go first, the last first")
            << QStringList{"a", "b"} << QStringList{"n1", "n2", "n3"};
        QTest::newRow("known ones keep their places")
            << QStringList{"a", "b", "c"} << QStringList{"c'", "a'"};
        // Traced in turn: n gives n a b, b' replaces b in place, m goes first, n' replaces n in
        // place, and b'' replaces b'. The result is m n' a b''.
        QTest::newRow("an id twice in the batch, the last wins")
            << QStringList{"a", "b"} << QStringList{"n", "b'", "m", "n'", "b''"};
        // The match stops at the first x, giving x' a x, and n then goes in front. This differs
        // from remove, which takes every copy.
        QTest::newRow("only the first of two stored copies is replaced")
            << QStringList{"x", "a", "x"} << QStringList{"x'", "n"};
        QTest::newRow("into an empty list") << QStringList() << QStringList{"a", "b", "a'"};
        QTest::newRow("nothing added") << QStringList{"a"} << QStringList();
    }

    void addOrReplaceAllIsAddOrReplaceInTurn() {
        QFETCH(QStringList, before);
        QFETCH(QStringList, added);
        // The primes are cut from the id but stay in the name, the raw key and the server name, so
        // versions of one id are unequal and the comparison shows which of them won.
        const auto make = [](const QString& token) {
            QString id = token;
            id.remove(QLatin1Char('\''));
            return Profile(id, token, ProfileProtocol::vless, QStringLiteral("h"), 1, std::nullopt,
                           true, QStringLiteral("vless://") + token, std::nullopt, token,
                           std::nullopt, std::nullopt);
        };
        QList<Profile> initial;
        QList<Profile> batch;
        for (const QString& token : before) {
            initial << make(token);
        }
        for (const QString& token : added) {
            batch << make(token);
        }
        // This file lies outside the folder that freshStore deletes, so both stores exist side by
        // side. It is reused from row to row, and setting the list replaces what the row before
        // left in it.
        const auto oneByOne = KvStore::open(_dir.filePath(QStringLiteral("one-by-one.json")), {});
        oneByOne->setString(QStringLiteral("saved_profiles"), ProfileRepository::encode(initial));
        ProfileRepository expected(*oneByOne);
        for (const Profile& p : batch) {
            expected.addOrReplace(p);
        }

        ProfileRepository repository(freshStore(ProfileRepository::encode(initial)));
        // Taken after the starting list was stored, so only writes made by the batch are counted.
        // An empty batch must add none.
        const quint64 writes = _store->writeCount();
        repository.addOrReplaceAll(batch);
        QCOMPARE(repository.getAll(), expected.getAll());
        QCOMPARE(storedProfiles(), ProfileRepository::encode(expected.getAll()));
        QCOMPARE(_store->writeCount(), writes + (batch.isEmpty() ? 0 : 1));
    }

    // Two stores on one file stand for the window and tekoctl: each repository changes the
    // list as the file holds it at that moment, so one process's servers survive the other's
    // changes, and the cached list follows.
    void changesOfAnotherProcessAreKept() {
        ProfileRepository window(freshStore());
        const auto otherStore = KvStore::open(_store->filePath(), {});
        ProfileRepository other(*otherStore);
        window.addOrReplace(profile(QStringLiteral("a")));
        other.addOrReplace(profile(QStringLiteral("b")));
        // The window last saw only a, yet b has to survive. The change is applied to the stored
        // list b a, then c and d go in front in turn, which gives d c b a.
        window.addOrReplaceAll({profile(QStringLiteral("c")), profile(QStringLiteral("d"))});
        QCOMPARE(ids(window.getAll()), (QStringList{"d", "c", "b", "a"}));
        other.replaceForSubscription(QStringLiteral("s"),
                                     {profile(QStringLiteral("s1"), QStringLiteral("s"))});
        other.remove(QStringLiteral("a"));
        window.remove(QStringLiteral("c"));
        QCOMPARE(ids(window.getAll()), (QStringList{"s1", "d", "b"}));
        QCOMPARE(ids(ProfileRepository::decode(storedProfiles(), QString())),
                 (QStringList{"s1", "d", "b"}));
        // Reading alone does not look at the file again, so c is still shown after the window
        // removed it. Setting the active id below goes through the store, and the list then
        // follows the file.
        QCOMPARE(ids(other.getAll()), (QStringList{"s1", "d", "c", "b"})); // not refreshed yet
        other.setActiveId(QStringLiteral("b"));
        QCOMPARE(ids(other.getAll()), (QStringList{"s1", "d", "b"}));
    }

    // A change whose save fails is not in the list afterwards; the repository reads the
    // stored list again, also when the failure came at the end of a larger transaction.
    void failedSaveLeavesTheStoredList() {
        ProfileRepository repository(freshStore());
        repository.addOrReplace(profile(QStringLiteral("a")));
        // The temporary file's name is taken by a folder: writing fails, even as root.
        QVERIFY(QDir().mkpath(_store->temporaryPath()));
        // The failed addition must be undone in memory too, so the next line expects only a.
        QVERIFY_THROWS_EXCEPTION(Failure, repository.addOrReplace(profile(QStringLiteral("b"))));
        QCOMPARE(ids(repository.getAll()), QStringList{"a"});
        try {
            KvStore::Transaction transaction(*_store);
            // Inside the transaction the removal is visible at once and does not throw, because
            // writing is put off until the commit. When the commit fails, the repository has to
            // return to the stored list, and the lookup by id must follow it as well as the list.
            repository.remove(QStringLiteral("a"));
            QCOMPARE(ids(repository.getAll()), QStringList());
            transaction.commit();
            QFAIL("the failed write was not reported");
        } catch (const Failure&) {
        }
        QCOMPARE(ids(repository.getAll()), QStringList{"a"});
        QVERIFY(repository.containsId(QStringLiteral("a")));
        // Frees the name for the temporary file again. The addition after it shows that the same
        // repository still works after both failures.
        QDir(_store->temporaryPath()).removeRecursively();
        repository.addOrReplace(profile(QStringLiteral("b")));
        QCOMPARE(ids(ProfileRepository::decode(storedProfiles(), QString())),
                 (QStringList{"b", "a"}));
    }

    void replacedProfileIsTheNewOne() {
        ProfileRepository repository(freshStore());
        repository.replaceAll({profile(QStringLiteral("a")), profile(QStringLiteral("b"))});
        const Profile renamed(QStringLiteral("b"), QStringLiteral("renamed"),
                              ProfileProtocol::vless, QStringLiteral("h2"), 1, std::nullopt, true,
                              QStringLiteral("vless://h2:1"), std::nullopt, std::nullopt,
                              std::nullopt, std::nullopt);
        repository.addOrReplace(renamed);
        // Profiles compare by content, so this checks that the new name, protocol and host arrived
        // and that the profile stayed at index 1.
        QCOMPARE(repository.getAll().at(1), renamed);
        QVERIFY(repository.containsId(QStringLiteral("b")));
        QVERIFY(!repository.containsId(QStringLiteral("c")));
        QCOMPARE(ids(repository.bySubscription(QStringLiteral("s"))), QStringList());
    }

    // An unchanged list is not written again: the file keeps its modification time.
    void unchangedSaveDoesNotWrite() {
        ProfileRepository repository(freshStore());
        repository.replaceAll({profile(QStringLiteral("a"))});
        const QString path = _store->filePath();
        // With the file gone, any write would create it again. That makes an unwanted write
        // visible without relying on the resolution of file times.
        QFile::remove(path);
        repository.replaceAll({profile(QStringLiteral("a"))});
        repository.remove(QStringLiteral("absent"));
        QVERIFY(!QFile::exists(path));
        // The counterpart to the checks above: a real change must write, which shows that the
        // missing file was not due to a store that never writes.
        repository.remove(QStringLiteral("a"));
        QVERIFY(QFile::exists(path));
    }
};

// Supplies a main function with a core application only, so the tests need no display. The
// generated moc file is included after it because the class with Q_OBJECT is defined in this
// source file and not in a header.
QTEST_GUILESS_MAIN(TestProfileRepository)
#include "tst_profile_repository.moc"
