// Subscription records: ids, the stored JSON, titles, copyWith and the stored list.
#include "features/subscriptions/subscription.h"
#include "features/subscriptions/subscription_repository.h"
#include "l10n/app_localizations.h"
#include "storage/kv_store.h"
#include "utils/errors.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Exercises subscription records from single values up to the saved list: ids derived from URLs,
// JSON reading and writing, display titles, update intervals, copies and the repository on top of
// a KvStore. The helpers build a fully filled record or a one-element stored list with chosen keys
// changed, and the tests pass these through encode and decode. Reading is checked twice, with
// decode and with decodeWithLibrary, which have to give the same list. Repository tests work on a
// store in their own temporary directory. This shared time stands in wherever a stored addedAt is
// absent or unreadable, and it differs from the one in storedWith, so a fallback can be told from
// a value that was read.
const QDateTime loadTime(QDate(2026, 2, 3), QTime(4, 5, 6, 7));

// Every direct member is set, and the two switches have the opposite of their defaults, so a
// member that is lost in writing or reading changes the result. A new member of SubscriptionMeta
// should be filled in here too, or the round trip won't notice its loss.
SubscriptionMeta fullMeta() {
    SubscriptionMeta meta;
    meta.title = QStringLiteral("Мой провайдер");
    meta.description = QStringLiteral("Описание");
    meta.updateIntervalHours = 12;
    meta.expiresAt = QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC);
    meta.uploadBytes = 1;
    // Both this count and the total below are larger than 32 bits can hold, so narrowing them
    // anywhere on the way would be noticed.
    meta.downloadBytes = 5000000000LL;
    meta.totalBytes = 107374182400LL;
    meta.supportUrl = QStringLiteral("https://t.me/support");
    meta.supportEmail = QStringLiteral("help@provider.example");
    meta.webPageUrl = QStringLiteral("https://provider.example");
    meta.announce = QStringLiteral("News");
    meta.announceUrl = QStringLiteral("https://provider.example/news");
    // The last member stays std::nullopt, so the round trip also covers an absent value inside a
    // nested object.
    meta.banner =
        SubscriptionBanner{QStringLiteral("Sale"), QStringLiteral("Buy"),
                           QStringLiteral("https://b"), QStringLiteral("#000"), std::nullopt};
    meta.routing = QString::fromUtf8(R"({"DomainStrategy":"IPIfNonMatch"})");
    meta.routingEnabled = false;
    meta.autoroutingUrl = QStringLiteral("https://provider.example/auto");
    meta.sortOrder = QStringLiteral("ping");
    meta.hideUrl = true;
    meta.perAppProxy = PerAppProxyHint{
        true, QStringLiteral("exclude"), {QStringLiteral("com.a"), QStringLiteral("com.b")}};
    return meta;
}

// Keys come out in the iteration order of the object. The expected lists in the tests are not
// alphabetical, so they hold only while Json keeps insertion order; a map that sorts its keys
// would fail them.
QStringList keysOf(const Json& object) {
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it) {
        keys.append(QString::fromStdString(it.key()));
    }
    return keys;
}

QString dumped(const Json& value) {
    return QString::fromStdString(value.dump());
}

// A stored list of one subscription whose given keys are replaced (or removed with null
// in `remove`), to try one stored form at a time.
QString storedWith(const QString& patchJson, const QStringList& remove = {}) {
    Json element = Json::parse(
        R"({"id":"s1","url":"https://h.example/s","meta":{},"addedAt":"2026-01-01T10:00:00.000","lastUpdatedAt":null,"lastError":null})");
    // Removal comes before the patch, so a key named in both ends up with the patched value.
    for (const QString& key : remove) {
        element.erase(key.toStdString());
    }
    const Json patch = Json::parse(patchJson.toStdString());
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        // A value is replaced whole and not merged: the patch {"meta":{"title":5}} leaves a meta
        // object with the title alone.
        element[it.key()] = it.value();
    }
    return dumpCompact(Json::array({element}));
}

} // namespace

class TestSubscription : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // A Russian text without translation would be a fault, not a fallback.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    }

    // An id is "s", then eight hex digits of the 32-bit FNV-1a hash, then the length in decimal.
    // For "abc" that is 1a47e90b and 3, giving s1a47e90b3. The typical URL has 37 bytes and ends
    // in 37, and the Cyrillic one has 26 characters but 42 bytes and ends in 42. Blanks around the
    // URL are trimmed before both the hash and the length are taken, so they don't produce a
    // second id.
    void idForUrl_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("id");
        QTest::newRow("the documented example") << "abc"
                                                << "s1a47e90b3";
        QTest::newRow("blanks around are trimmed") << " \t abc \n"
                                                   << "s1a47e90b3";
        QTest::newRow("one character apart") << "abd"
                                             << "s1f47f0ea3";
        QTest::newRow("empty URL: offset basis, 0 bytes") << ""
                                                          << "s811c9dc50";
        QTest::newRow("typical URL") << "https://provider.example/sub/Token123"
                                     << "s382266fc37";
        QTest::newRow("token one apart") << "https://provider.example/sub/Token124"
                                         << "s3722656937";
        // The length is in UTF-8 bytes, not characters.
        QTest::newRow("non-ASCII counts bytes") << "https://пример.рф/подписка"
                                                << "s433165c142";
    }

    void idForUrl() {
        QFETCH(QString, url);
        QFETCH(QString, id);
        QCOMPARE(Subscription::idForUrl(url), id);
    }

    void jsonRoundTrip() {
        // The two times differ in kind, local for addedAt and UTC for lastUpdatedAt, because the
        // stored form has to keep that difference.
        const Subscription full(QStringLiteral("s1"), QStringLiteral("https://h.example/s"),
                                fullMeta(), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6)),
                                QDateTime(QDate(2026, 1, 3), QTime(0, 0), Qt::UTC),
                                QStringLiteral("HTTP 500"));
        const Subscription bare(QStringLiteral("s2"), QStringLiteral("u"), SubscriptionMeta(),
                                loadTime);
        const QString text = SubscriptionRepository::encode({full, bare});
        // The fallback time passed here is invalid on purpose of the check: both records carry
        // addedAt, so if the fallback were used for either, the lists would differ.
        QCOMPARE(SubscriptionRepository::decode(text, QDateTime()),
                 (QList<Subscription>{full, bare}));

        // Every key is written, in its fixed order, absent values as null.
        const Json json = Json::parse(text.toStdString());
        QCOMPARE(keysOf(json[1]),
                 QStringList({"id", "url", "meta", "addedAt", "lastUpdatedAt", "lastError"}));
        QCOMPARE(
            keysOf(json[1]["meta"]),
            QStringList({"title", "description", "updateIntervalHours", "expiresAt", "uploadBytes",
                         "downloadBytes", "totalBytes", "supportUrl", "supportEmail", "webPageUrl",
                         "announce", "announceUrl", "banner", "routing", "routingEnabled",
                         "autoroutingUrl", "sortOrder", "hideUrl", "perAppProxy"}));
        // Nested keys are read from the first record, since in the second one banner and
        // perAppProxy are null and have no keys.
        QCOMPARE(
            keysOf(json[0]["meta"]["banner"]),
            QStringList({"text", "buttonText", "buttonUrl", "backgroundColor", "buttonColor"}));
        QCOMPARE(keysOf(json[0]["meta"]["perAppProxy"]),
                 QStringList({"enabled", "mode", "packages"}));
        QVERIFY(json[1]["lastUpdatedAt"].is_null());
        QVERIFY(json[1]["meta"]["title"].is_null());
        // The two switches are plain values and not optional ones, so a record with default meta
        // still writes true and false where its other meta values are null.
        QCOMPARE(dumped(json[1]["meta"]["routingEnabled"]), "true");
        QCOMPARE(dumped(json[1]["meta"]["hideUrl"]), "false");
        // Local times carry no offset, UTC times end in Z.
        QCOMPARE(dumped(json[0]["addedAt"]), "\"2026-01-02T03:04:05.006\"");
        QCOMPARE(dumped(json[0]["meta"]["expiresAt"]), "\"2026-03-01T00:00:00.000Z\"");
    }

    void missingMetaReadsAsDefaults() {
        // An absent key and an explicit null are separate stored forms, and both have to give the
        // same default meta.
        for (const QString& text : {storedWith(QStringLiteral("{}"), {QStringLiteral("meta")}),
                                    storedWith(QString::fromUtf8(R"({"meta":null})"))}) {
            const auto list = SubscriptionRepository::decode(text, loadTime);
            QCOMPARE(list.size(), 1);
            QCOMPARE(list[0].meta(), SubscriptionMeta());
            QVERIFY(list[0].meta().routingEnabled);
            QVERIFY(!list[0].meta().hideUrl);
        }
    }

    void lenientValues() {
        const auto read = [](const QString& patch, const QStringList& remove = {}) {
            const auto list = SubscriptionRepository::decode(storedWith(patch, remove), loadTime);
            // Calling first() on an empty QList is not allowed, so a refused list comes back as a
            // default Subscription.
            return list.isEmpty() ? Subscription() : list.first();
        };
        // Fractions are cut off and not rounded: 12.7 hours read as 12.
        QCOMPARE(read(QString::fromUtf8(R"({"meta":{"updateIntervalHours":12.7}})"))
                     .meta()
                     .updateIntervalHours,
                 std::optional<qint64>(12));
        // A number too large for 64 bits is held at the largest qint64 and does not wrap or get
        // dropped.
        QCOMPARE(read(QString::fromUtf8(R"({"meta":{"totalBytes":1e300}})")).meta().totalBytes,
                 std::optional<qint64>(std::numeric_limits<qint64>::max()));
        // Text that is no date makes an optional time absent, and the rest of the record survives.
        // The next check reads a date without a time as local midnight.
        QCOMPARE(read(QString::fromUtf8(R"({"meta":{"expiresAt":"soon"}})")).meta().expiresAt,
                 std::nullopt);
        QCOMPARE(read(QString::fromUtf8(R"({"meta":{"expiresAt":"2026-05-01"}})")).meta().expiresAt,
                 std::optional<QDateTime>(QDateTime(QDate(2026, 5, 1), QTime(0, 0))));
        QCOMPARE(read(QString::fromUtf8(R"({"lastUpdatedAt":"yesterday"})")).lastUpdatedAt(),
                 std::nullopt);
        // addedAt is not optional, so unreadable text gives the load time where lastUpdatedAt
        // gives nothing. A missing key does the same.
        QCOMPARE(read(QString::fromUtf8(R"({"addedAt":"long ago"})")).addedAt(), loadTime);
        QCOMPARE(read(QStringLiteral("{}"), {QStringLiteral("addedAt")}).addedAt(), loadTime);
        // An empty object is still a banner, one without any texts, and is different from no
        // banner at all.
        QCOMPARE(read(QString::fromUtf8(R"({"meta":{"banner":{}}})")).meta().banner,
                 std::optional<SubscriptionBanner>(SubscriptionBanner{}));
        // Missing parts of a present hint get defaults: disabled, mode "include" and no packages.
        QCOMPARE(
            read(QString::fromUtf8(R"({"meta":{"perAppProxy":{}}})")).meta().perAppProxy,
            std::optional<PerAppProxyHint>(PerAppProxyHint{false, QStringLiteral("include"), {}}));
        QCOMPARE(
            read(QString::fromUtf8(R"({"meta":{"routingEnabled":null,"hideUrl":null}})")).meta(),
            SubscriptionMeta());
    }

    // Wrong types are treated more strictly than wrong contents. A date in unreadable text is
    // tolerated, but a date given as a number, or a title that isn't text, makes the entire list
    // unreadable. Each row changes one place, so its name tells which check was lost.
    void unreadableListIsEmpty_data() {
        QTest::addColumn<QString>("text");
        const auto patched = [](const char* patch) { return storedWith(QString::fromUtf8(patch)); };
        QTest::newRow("not JSON") << "[{";
        QTest::newRow("an object, not an array") << R"({"id":"s1"})";
        QTest::newRow("an element that is not an object") << R"([1])";
        QTest::newRow("id missing") << storedWith(QStringLiteral("{}"), {QStringLiteral("id")});
        QTest::newRow("url a number") << patched(R"({"url":5})");
        QTest::newRow("meta a text") << patched(R"({"meta":"x"})");
        QTest::newRow("addedAt a number") << patched(R"({"addedAt":5})");
        QTest::newRow("lastError a number") << patched(R"({"lastError":5})");
        QTest::newRow("title a number") << patched(R"({"meta":{"title":5}})");
        QTest::newRow("interval a text") << patched(R"({"meta":{"updateIntervalHours":"12"}})");
        QTest::newRow("routingEnabled a text") << patched(R"({"meta":{"routingEnabled":"yes"}})");
        QTest::newRow("banner a text") << patched(R"({"meta":{"banner":"Sale"}})");
        QTest::newRow("banner text a number") << patched(R"({"meta":{"banner":{"text":1}}})");
        QTest::newRow("packages not an array")
            << patched(R"({"meta":{"perAppProxy":{"packages":"a"}}})");
        QTest::newRow("a package not a text")
            << patched(R"({"meta":{"perAppProxy":{"packages":["a",1]}}})");
        // One bad element spoils the whole list, good ones included.
        const QString good = storedWith(QStringLiteral("{}"));
        const QString bad = patched(R"({"meta":{"title":5}})");
        // The two arrays are joined as text: the first loses its closing bracket, the second its
        // opening one, and a comma goes between, which gives a single array of two elements.
        QTest::newRow("a good and a bad element")
            << good.chopped(1) + QLatin1Char(',') + bad.mid(1);
    }

    void unreadableListIsEmpty() {
        QFETCH(QString, text);
        QVERIFY(SubscriptionRepository::decode(text, loadTime).isEmpty());
        // decodeWithLibrary takes UTF-8 bytes where decode takes a QString, hence the conversion.
        // Both have to refuse the same inputs.
        QVERIFY(SubscriptionRepository::decodeWithLibrary(text.toUtf8(), loadTime).isEmpty());
    }

    // The stored list is read with simdjson; whatever the text, it must read as nlohmann's
    // tree reads it.
    void readerAgreesWithLibrary_data() {
        QTest::addColumn<QString>("text");
        // Agreement alone would also be reached if both readers wrongly gave an empty list, so
        // each row states how many records must come out.
        QTest::addColumn<int>("count"); // subscriptions read
        const auto patched = [](const char* patch) { return storedWith(QString::fromUtf8(patch)); };
        QTest::newRow("written") << SubscriptionRepository::encode({Subscription(
                                        QStringLiteral("s1"), QStringLiteral("https://h.example/s"),
                                        fullMeta(), loadTime)})
                                 << 1;
        // id and url are enough for a record; every other key may be missing. Blanks between
        // tokens don't matter.
        QTest::newRow("blanks") << QStringLiteral(" [ { \"id\" : \"a\" , \"url\" : \"u\" } ] ")
                                << 1;
        // With a repeated key the last value counts. That is why the next row, where the last id
        // is null, reads as no list at all although a usable id came first.
        QTest::newRow("repeated id")
            << QStringLiteral("[{\"id\":\"a\",\"url\":\"u\",\"id\":\"b\"}]") << 1;
        QTest::newRow("repeated id, last null")
            << QStringLiteral("[{\"id\":\"a\",\"url\":\"u\",\"id\":null}]") << 0;
        QTest::newRow("repeated meta key")
            << patched(R"({"meta":{"title":"a","sortOrder":"x","title":"b"}})") << 1;
        QTest::newRow("repeated meta key, last wrong")
            << QStringLiteral(
                   "[{\"id\":\"a\",\"url\":\"u\",\"meta\":{\"title\":\"a\",\"title\":1}}]")
            << 0;
        // The long number is put in as text after the JSON is built. If it went through the patch,
        // the library would parse it to a floating-point value and write it in exponent form, and
        // the reader would never meet the long run of digits.
        QTest::newRow("interval beyond 64 bits")
            << patched(R"({"meta":{"updateIntervalHours":1}})")
                   .replace(QStringLiteral(":1}"),
                            QStringLiteral(":123456789012345678901234567890}"))
            << 1;
        QTest::newRow("bytes negative, beyond 64 bits")
            << patched(R"({"meta":{"totalBytes":1}})")
                   .replace(QStringLiteral(":1}"),
                            QStringLiteral(":-123456789012345678901234567890}"))
            << 1;
        // This is 2^64 - 1, which fits an unsigned 64-bit number but not a qint64, so it takes a
        // path between ordinary integers and the oversized ones above.
        QTest::newRow("bytes unsigned 64 bits")
            << patched(R"({"meta":{"uploadBytes":18446744073709551615}})") << 1;
        QTest::newRow("interval negative fraction")
            << patched(R"({"meta":{"updateIntervalHours":-1.5}})") << 1;
        QTest::newRow("packages null")
            << patched(R"({"meta":{"perAppProxy":{"packages":null,"mode":null}}})") << 1;
        QTest::newRow("banner null")
            << patched(R"({"meta":{"banner":null,"perAppProxy":null}})") << 1;
        QTest::newRow("unknown keys") << patched(R"({"extra":[1],"meta":{"extra":{}}})") << 1;
        // The mark becomes three bytes in front of the array once the text is UTF-8, and both
        // readers have to skip it.
        QTest::newRow("byte order mark")
            << QStringLiteral("\ufeff") + storedWith(QStringLiteral("{}")) << 1;
        QTest::newRow("two elements")
            << storedWith(QStringLiteral("{}")).chopped(1) + QLatin1Char(',') +
                   storedWith(QString::fromUtf8(R"({"id":"s2"})")).mid(1)
            << 2;
    }

    void readerAgreesWithLibrary() {
        QFETCH(QString, text);
        QFETCH(int, count);
        const QList<Subscription> read = SubscriptionRepository::decode(text, loadTime);
        QCOMPARE(read.size(), count);
        QCOMPARE(read, SubscriptionRepository::decodeWithLibrary(text.toUtf8(), loadTime));
    }

    // A written list with one character changed anywhere reads as the tree reads it.
    void readerOnDamagedLists() {
        // The first record has every part filled and the second has mostly nulls, so the damage
        // can fall on texts, numbers, nested objects, literals and separators.
        const QString written = SubscriptionRepository::encode(
            {Subscription(QStringLiteral("s1"), QStringLiteral("https://h.example/s"), fullMeta(),
                          loadTime, loadTime, QStringLiteral("HTTP 500")),
             Subscription(QStringLiteral("s2"), QStringLiteral("u"), SubscriptionMeta(),
                          loadTime)});
        // The fixed seed gives the same 2000 changes on every run, so a disagreement can be
        // reproduced. Another seed, or another order of the two draws below, changes the whole
        // sequence.
        QRandomGenerator random(20261218);
        // These characters are the ones that matter to a JSON parser: quotes, escapes, separators,
        // brackets, the beginnings of literals and parts of numbers. They can turn one valid form
        // into another as well as break it.
        const char16_t damage[] = {u'"', u'\\', u',', u':', u'{', u'}', u'[', u']',
                                   u't', u'n',  u'u', u'0', u'9', u'-', u' ', u'a'};
        int read = 0;
        for (int round = 0; round < 2000; ++round) {
            QString damaged = written;
            // The new character may equal the old one, in which case the list stays intact.
            damaged[random.bounded(int(damaged.size()))] =
                QChar(damage[random.bounded(int(std::size(damage)))]);
            const QList<Subscription> list = SubscriptionRepository::decode(damaged, loadTime);
            QCOMPARE(list, SubscriptionRepository::decodeWithLibrary(damaged.toUtf8(), loadTime));
            read += list.isEmpty() ? 0 : 1;
        }
        // At least one round must have given records; otherwise the comparisons would only have
        // shown that both readers refuse everything.
        QVERIFY(read > 0);
    }

    void displayTitle_data() {
        QTest::addColumn<QString>("title"); // null: none
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("shown");
        QTest::newRow("provider's title, trimmed") << " Best VPN "
                                                   << "https://h.example/s"
                                                   << "en"
                                                   << "Best VPN";
        QTest::newRow("blank title: the URL's host") << "  "
                                                     << "https://h.example/s"
                                                     << "en"
                                                     << "h.example";
        QTest::newRow("no title: the URL's host") << QString() << "https://h.example:8443/s?t=1"
                                                  << "ru"
                                                  << "h.example";
        QTest::newRow("no host, English") << QString() << "not a url"
                                          << "en"
                                          << "Subscription";
        QTest::newRow("no host, Russian") << QString() << ""
                                          << "ru"
                                          << "Подписка";
    }

    void displayTitle() {
        QFETCH(QString, title);
        QFETCH(QString, url);
        QFETCH(QString, locale);
        QFETCH(QString, shown);
        SubscriptionMeta meta;
        // A null QString stands for an absent title and leaves the optional unset, while the row
        // with two blanks sets it. Testing with isEmpty() would not distinguish an absent title
        // from an empty one.
        if (!title.isNull()) {
            meta.title = title;
        }
        const Subscription subscription(QStringLiteral("s1"), url, meta, loadTime);
        QCOMPARE(subscription.displayTitle(AppLocalizations::forLocale(locale)), shown);
    }

    void updateInterval() {
        SubscriptionMeta meta;
        // Without an interval from the provider, 24 hours apply.
        QCOMPARE(Subscription(QString(), QString(), meta, loadTime).updateInterval(),
                 std::chrono::hours(24));
        meta.updateIntervalHours = 6;
        QCOMPARE(Subscription(QString(), QString(), meta, loadTime).updateInterval(),
                 std::chrono::hours(6));
        // Any interval a provider sends can be added to a time in milliseconds.
        meta.updateIntervalHours = std::numeric_limits<qint64>::max();
        const auto huge = Subscription(QString(), QString(), meta, loadTime).updateInterval();
        // Converted to milliseconds, the largest qint64 of hours would overflow, so the interval
        // has to be capped. The upper bound is about 2.56 trillion hours with a 64-bit count. The
        // lower bound makes sure that the cap still gives a very long interval and not a small or
        // negative one left by a wrapped multiplication.
        QVERIFY(huge > std::chrono::hours(1000000000));
        QVERIFY(huge <=
                std::chrono::duration_cast<std::chrono::hours>(std::chrono::milliseconds::max()));
    }

    void copyWith() {
        const QDateTime updated(QDate(2026, 1, 5), QTime(12, 0));
        const Subscription original(QStringLiteral("s1"), QStringLiteral("https://a"), fullMeta(),
                                    loadTime, updated, QStringLiteral("old error"));

        // Only the named member is given; the ones left out of the braces keep the values of the
        // original.
        const Subscription failed = original.copyWith({.lastError = QStringLiteral("new error")});
        QCOMPARE(failed.lastError(), std::optional<QString>(QStringLiteral("new error")));
        QCOMPARE(failed.url(), original.url());
        QCOMPARE(failed.meta(), original.meta());
        QCOMPARE(failed.lastUpdatedAt(), original.lastUpdatedAt());

        const QDateTime later = updated.addDays(1);
        // Since leaving lastError out means keeping it, clearing it needs a value of its own,
        // noLastError. A given meta replaces the old one completely, with no merging of members.
        const Subscription refreshed = original.copyWith({.url = QStringLiteral("https://b"),
                                                          .meta = SubscriptionMeta(),
                                                          .lastUpdatedAt = later,
                                                          .lastError = noLastError});
        QCOMPARE(refreshed.lastError(), std::nullopt);
        QCOMPARE(refreshed.url(), QStringLiteral("https://b"));
        QCOMPARE(refreshed.meta(), SubscriptionMeta());
        QCOMPARE(refreshed.lastUpdatedAt(), std::optional<QDateTime>(later));
        // The identity stays whatever changes.
        QCOMPARE(refreshed.id(), original.id());
        QCOMPARE(refreshed.addedAt(), original.addedAt());

        // Not giving a last error keeps it.
        QCOMPARE(original.copyWith({.meta = SubscriptionMeta()}).lastError(), original.lastError());
        QCOMPARE(original.copyWith({}), original);
    }

    void repositoryNeedsOpenStore() {
        // The repository without an argument relies on the process-wide store. The other tests
        // hand over a store they opened themselves, and none of them may initialize the shared
        // one, or this check would depend on the order of the tests.
        QVERIFY(!KvStore::isInitialized());
        QVERIFY_THROWS_EXCEPTION(StateError, SubscriptionRepository());
    }

    void repositoryOrderAndPersistence() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("teko_store.json"));
        auto store = KvStore::open(file, {});
        const auto make = [](const char* id, const char* url) {
            return Subscription(QString::fromLatin1(id), QString::fromLatin1(url),
                                SubscriptionMeta(), loadTime);
        };
        {
            SubscriptionRepository repository(*store);
            QVERIFY(repository.getAll().isEmpty());
            repository.upsert(make("a", "https://a"));
            repository.upsert(make("b", "https://b"));
            repository.upsert(make("c", "https://c"));
            // New ids go first; a known id keeps its place.
            repository.upsert(make("b", "https://b2"));
            // The list grows as [a], [b, a], [c, b, a]. The second upsert of b then changes its
            // URL in the middle place and does not move it to the front.
            QCOMPARE(repository.getAll(), (QList{make("c", "https://c"), make("b", "https://b2"),
                                                 make("a", "https://a")}));
            QCOMPARE(repository.byId(QStringLiteral("b"))->url(), QStringLiteral("https://b2"));
            QCOMPARE(repository.byId(QStringLiteral("x")), std::nullopt);
            repository.remove(QStringLiteral("c"));
            // Removing an unknown id is allowed and changes nothing, as the list read back below
            // shows.
            repository.remove(QStringLiteral("nothing"));
        }
        // What was saved is what a new start reads, from the file itself.
        auto reopened = KvStore::open(file, {});
        QCOMPARE(SubscriptionRepository(*reopened).getAll(),
                 (QList{make("b", "https://b2"), make("a", "https://a")}));
    }

    // Two stores on one file stand for two processes importing at the same moment: neither
    // subscription is lost, and a failed save leaves the stored list.
    void repositoryKeepsAnotherProcessesChanges() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("teko_store.json"));
        auto oneStore = KvStore::open(file, {});
        auto twoStore = KvStore::open(file, {});
        // Both repositories exist before anything is saved, so neither can rely on the list it saw
        // at the start. Each change has to be applied to what the file holds at that moment.
        SubscriptionRepository one(*oneStore);
        SubscriptionRepository two(*twoStore);
        const auto make = [](const char* id) {
            return Subscription(QString::fromLatin1(id),
                                QStringLiteral("https://") + QLatin1String(id), SubscriptionMeta(),
                                loadTime);
        };
        // The file goes through [a], [b, a], [c, b, a] and finally [c, b]. Had a repository
        // written from its own older list, b would be lost at the third step, or c at the fourth.
        one.upsert(make("a"));
        two.upsert(make("b"));
        one.upsert(make("c"));
        two.remove(QStringLiteral("a"));
        // A newly opened store reads the file itself, so the result doesn't come from the memory
        // of either repository.
        QCOMPARE(SubscriptionRepository(*KvStore::open(file, {})).getAll(),
                 (QList{make("c"), make("b")}));

        // A directory at the path of the temporary file makes the save fail, without depending on
        // file permissions.
        QVERIFY(QDir().mkpath(oneStore->temporaryPath()));
        QVERIFY_THROWS_EXCEPTION(Failure, one.upsert(make("d")));
        // The failed record must not stay in memory either: a list that showed d would disagree
        // with the file and lose it at the next start.
        QCOMPARE(one.getAll(), (QList{make("c"), make("b")}));
        QCOMPARE(one.byId(QStringLiteral("d")), std::nullopt);
    }

    void repositoryRemovesEveryCopyOfAnId() {
        QTemporaryDir dir;
        auto store = KvStore::open(dir.filePath(QStringLiteral("teko_store.json")), {});
        const Subscription a(QStringLiteral("a"), QStringLiteral("1"), SubscriptionMeta(),
                             loadTime);
        const Subscription b(QStringLiteral("b"), QStringLiteral("2"), SubscriptionMeta(),
                             loadTime);
        // The list with a twice is written straight to the store, because upsert replaces a known
        // id and so would not create the duplicate.
        store->setString(QStringLiteral("saved_subscriptions"),
                         SubscriptionRepository::encode({a, b, a}));
        SubscriptionRepository repository(*store);
        repository.remove(QStringLiteral("a"));
        QCOMPARE(repository.getAll(), QList{b});
        // The stored text is checked as well as the list in memory, so a second copy of a can't
        // return on the next load.
        QCOMPARE(store->getString(QStringLiteral("saved_subscriptions")),
                 SubscriptionRepository::encode({b}));
    }

    void repositoryWritesBackLoadTime() {
        QTemporaryDir dir;
        auto store = KvStore::open(dir.filePath(QStringLiteral("teko_store.json")), {});
        // Neither record has addedAt, so both get the time of loading.
        store->setString(
            QStringLiteral("saved_subscriptions"),
            QString::fromUtf8(
                "[{\"id\":\"a\",\"url\":\"https://a\"},{\"id\":\"b\",\"url\":\"https://b\"}]"));
        const QDateTime before = QDateTime::currentDateTime();
        SubscriptionRepository repository(*store);
        // Index 1 is b, the record that remains after a is removed below, so its time can be
        // followed into the saved text.
        const QDateTime addedAt = repository.getAll().at(1).addedAt();
        QVERIFY(addedAt >= before.addMSecs(-1) && addedAt <= QDateTime::currentDateTime());

        // Removing a causes the save that writes the whole list, including the time that b got on
        // loading. From then on that time is fixed in the store, and later loads read it instead
        // of taking a new one.
        repository.remove(QStringLiteral("a"));
        const Json saved =
            Json::parse(store->getString(QStringLiteral("saved_subscriptions"))->toStdString());
        QCOMPARE(saved.size(), size_t(1));
        // The time is stored as local time with milliseconds and without an offset, the same form
        // that jsonRoundTrip expects.
        QCOMPARE(QString::fromStdString(saved[0]["addedAt"].get<std::string>()),
                 addedAt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
    }

    void repositoryStartsOverFromUnreadableList() {
        QTemporaryDir dir;
        auto store = KvStore::open(dir.filePath(QStringLiteral("teko_store.json")), {});
        // An id given as a number makes the list unreadable, so the repository begins empty and
        // its constructor does not throw.
        store->setString(QStringLiteral("saved_subscriptions"),
                         QString::fromUtf8(R"([{"id":1,"url":"x"}])"));
        SubscriptionRepository repository(*store);
        QVERIFY(repository.getAll().isEmpty());
        const Subscription a(QStringLiteral("a"), QStringLiteral("1"), SubscriptionMeta(),
                             loadTime);
        repository.upsert(a);
        // The first save replaces the unreadable text with a valid list, which a second repository
        // on the same store can then read.
        QCOMPARE(SubscriptionRepository(*store).getAll(), QList{a});
    }
};

QTEST_GUILESS_MAIN(TestSubscription)
#include "tst_subscription.moc"
