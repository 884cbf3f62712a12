// The interface language: the system walk, the stored choice, notifications, plural forms.
#include "l10n/l10n.h"
#include "storage/kv_store.h"
#include "test_support.h"
#include "utils/errors.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Drives the interface language through the process-wide L10n and KvStore singletons, then
// compares the catalogues' finished texts with expected ones. Qt Test runs the slots in
// declaration order and the singletons keep their state between them, so russianUntilLoaded() has
// to stay ahead of every slot that calls load() or setLanguage(). The later slots that depend on
// the choice set it themselves first. _dir lives as long as the test object, so the temporary data
// folder outlasts all slots.
class TestL10n : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;

private slots:
    void initTestCase() {
        // A missing Russian translation or plural form is a fault, not a fallback.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*translation.*")));
        // The variable has to be in the environment before KvStore::init() runs. Later slots
        // overwrite the store's file with raw bytes, which must not happen to a user's own data.
        qputenv("TEKO_DATA_DIR", _dir.path().toLocal8Bit());
        KvStore::init();
    }

    // Checks the state before anything has called load() or setLanguage(): the choice is "system",
    // yet the locale is "ru" whatever languages the machine prefers.
    void russianUntilLoaded() {
        QCOMPARE(L10n::instance().locale(), QStringLiteral("ru"));
        QCOMPARE(L10n::instance().language(), AppLanguage::system);
    }

    // The list is walked in order and the first language that decides wins. {"de", "kk"} skips de
    // and kk gives ru; {"de", "en", "ru"} stops at en and never reaches ru. If nothing decides, as
    // with {"uk"} or an empty list, the result is en.
    void systemWalk_data() {
        QTest::addColumn<QStringList>("preferred");
        QTest::addColumn<QString>("locale");
        QTest::newRow("kk after de") << QStringList{"de", "kk"} << "ru";
        QTest::newRow("en before ru") << QStringList{"de", "en", "ru"} << "en";
        QTest::newRow("ukrainian alone") << QStringList{"uk"} << "en";
        QTest::newRow("empty") << QStringList{} << "en";
        // Only the language part of a tag counts: fr-FR decides nothing, be-BY gives ru, and en-US
        // is not reached.
        QTest::newRow("region tags") << QStringList{"fr-FR", "be-BY", "en-US"} << "ru";
        // Underscore and codeset suffix are cut off as well, so ky_KG.UTF-8 is read as ky.
        QTest::newRow("posix names") << QStringList{"ky_KG.UTF-8"} << "ru";
        QTest::newRow("en with region stops the walk") << QStringList{"en-GB", "ru-RU"} << "en";
        // This row holds one code; together with kk, be, ky, uz and ru in the other rows, the
        // table covers six codes that give Russian.
        QTest::newRow("all six") << QStringList{"tg"} << "ru";
        QTest::newRow("uzbek with script") << QStringList{"uz-Latn-UZ"} << "ru";
        QTest::newRow("upper case") << QStringList{"RU"} << "ru";
        // iw must be passed over without deciding, so that the ru after it gives the result.
        QTest::newRow("deprecated code canonicalised, not russian")
            << QStringList{"iw", "ru"} << "ru";
        QTest::newRow("neither") << QStringList{"de", "fr"} << "en";
    }

    // Calls the static function with a fixed list, so the result depends neither on the machine's
    // languages nor on the singleton's state.
    void systemWalk() {
        QFETCH(QStringList, preferred);
        QFETCH(QString, locale);
        QCOMPARE(L10n::systemLocaleFrom(preferred), locale);
    }

    // Follows one choice through its whole life: nothing stored, en, en again, ru, and back to
    // system. The spy's count is cumulative, so each step's expected count builds on the steps
    // before it.
    void choiceIsStoredAndNotified() {
        L10n& l10n = L10n::instance();
        KvStore& store = KvStore::instance();
        // Without a stored value load() must come out at "system", whatever an earlier run of this
        // slot or another one left in the store.
        store.remove(QString::fromLatin1(L10n::storeKey));
        l10n.load();
        QCOMPARE(l10n.language(), AppLanguage::system);
        // Created after load(), so that a signal sent while loading would not be counted.
        QSignalSpy spy(&l10n, &L10n::changed);

        l10n.setLanguage(AppLanguage::en);
        QCOMPARE(l10n.locale(), QStringLiteral("en"));
        // The key is spelled out here instead of taken from L10n::storeKey. That pins the stored
        // name: a renamed key would lose existing users' choice, and this comparison would fail.
        QCOMPARE(store.getString(QStringLiteral("app_language")),
                 std::optional<QString>(QStringLiteral("en")));
        QCOMPARE(spy.count(), 1);

        // The same choice again: nothing stored, nothing sent.
        const QByteArray before = TestSupport::readAll(store.filePath());
        // Replaces the file behind the store's back. If the repeated setLanguage() saved again,
        // the marker would be overwritten and the comparison below would fail.
        TestSupport::writeFile(store.filePath(), "marker");
        l10n.setLanguage(AppLanguage::en);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(TestSupport::readAll(store.filePath()), QByteArray("marker"));
        // Puts the real contents back, so the file again matches what the store wrote before the
        // marker.
        TestSupport::writeFile(store.filePath(), before);

        l10n.setLanguage(AppLanguage::ru);
        QCOMPARE(l10n.locale(), QStringLiteral("ru"));
        QCOMPARE(spy.count(), 2);

        // Returning to "system" is stored as the absence of the key, not as a word; hence
        // std::nullopt below.
        l10n.setLanguage(AppLanguage::system);
        QCOMPARE(store.getString(QStringLiteral("app_language")), std::nullopt);
        // The system's languages differ from machine to machine, so the expected locale is
        // computed rather than written out.
        QCOMPARE(l10n.locale(), L10n::systemLocaleFrom(L10n::systemPreferredLanguages()));
        // The count rises even on a machine whose system locale is ru, where the locale is the
        // same before and after this step.
        QCOMPARE(spy.count(), 3);
    }

    // A notification depends on the choice changing, not on the locale changing. Going from
    // "system" to the explicit language behind it is a new choice with an unchanged locale.
    void sameLocaleStillRedrawsOnce() {
        L10n& l10n = L10n::instance();
        // Starts from "system" before the spy exists, so this switch is not counted whether or not
        // it sends a signal.
        l10n.setLanguage(AppLanguage::system);
        const QString systemLocale = l10n.locale();
        QSignalSpy spy(&l10n, &L10n::changed);
        // Choosing the language the system already gives: the locale stays, one notification.
        l10n.setLanguage(systemLocale == QLatin1String("ru") ? AppLanguage::ru : AppLanguage::en);
        QCOMPARE(l10n.locale(), systemLocale);
        QCOMPARE(spy.count(), 1);
    }

    // The match is exact: only the lower-case "ru" and "en" name a language. Even the word
    // "system" takes the same path as an unknown value, since that choice is stored by removing
    // the key. Expected values travel as int to match the cast in storedValue().
    void storedValue_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("language");
        QTest::newRow("ru") << "ru" << int(AppLanguage::ru);
        QTest::newRow("en") << "en" << int(AppLanguage::en);
        QTest::newRow("unknown is system") << "de" << int(AppLanguage::system);
        QTest::newRow("the word system") << "system" << int(AppLanguage::system);
        QTest::newRow("case matters") << "RU" << int(AppLanguage::system);
    }

    // Writes the raw value first and then calls load(), as if the program started with that value
    // in its store.
    void storedValue() {
        QFETCH(QString, stored);
        QFETCH(int, language);
        KvStore::instance().setString(QStringLiteral("app_language"), stored);
        L10n::instance().load();
        QCOMPARE(int(L10n::instance().language()), language);
        // An unknown value is left in place until the user picks a language.
        QCOMPARE(KvStore::instance().getString(QStringLiteral("app_language")),
                 std::optional<QString>(stored));
    }

    // Every integer, in both languages, including the edges of 64-bit counts.
    void pluralForms_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("text");
        // Russian takes "one" when the last digit is 1, "few" when it is 2 to 4, and "many"
        // otherwise, with 11 to 14 in the last two digits going to "many": 21 день, but 111 дней.
        // The sign does not matter. INT64_MIN has no positive counterpart in 64 bits, so a plain
        // negation would overflow. 2147483651 is "one"; cut to 32 bits it would become -2147483645
        // and take "many".
        const struct {
            qint64 n;
            const char* ru;
        } russian[] = {
            {1, "1 день"},
            {2, "2 дня"},
            {3, "3 дня"},
            {4, "4 дня"},
            {5, "5 дней"},
            {11, "11 дней"},
            {12, "12 дней"},
            {14, "14 дней"},
            {21, "21 день"},
            {22, "22 дня"},
            {0, "0 дней"},
            {111, "111 дней"},
            {112, "112 дней"},
            {101, "101 день"},
            {1001, "1001 день"},
            {1000000, "1000000 дней"},
            {-1, "-1 день"},
            {-2, "-2 дня"},
            {-11, "-11 дней"},
            {-21, "-21 день"},
            {INT64_MAX, "9223372036854775807 дней"},
            {INT64_MIN, "-9223372036854775808 дней"},
            {2147483651LL, "2147483651 день"},
        };
        // The count goes into the row's name, so a failure shows it and a single row such as "ru
        // 21" can be run alone.
        for (const auto& row : russian) {
            QTest::addRow("ru %lld", static_cast<long long>(row.n))
                << "ru" << row.n << QString::fromUtf8(row.ru);
        }
        // English uses the singular for 1 and -1 only. 21 is plural here, while the same count is
        // singular in Russian.
        const struct {
            qint64 n;
            const char* en;
        } english[] = {{1, "1 day"},
                       {0, "0 days"},
                       {2, "2 days"},
                       {11, "11 days"},
                       {21, "21 days"},
                       {-1, "-1 day"},
                       {INT64_MIN, "-9223372036854775808 days"}};
        for (const auto& row : english) {
            QTest::addRow("en %lld", static_cast<long long>(row.n))
                << "en" << row.n << QString::fromUtf8(row.en);
        }
    }

    // Checks the rule and the catalogue's words together, through a real message;
    // russianRuleOverARange() checks the rule alone.
    void pluralForms() {
        QFETCH(QString, locale);
        QFETCH(qint64, count);
        QFETCH(QString, text);
        QCOMPARE(AppLocalizations::forLocale(locale).purchaseDays(count), text);
    }

    // The rule itself over a long run of integers, against the CLDR definition.
    void russianRuleOverARange() {
        for (qint64 n = -300; n <= 3000; ++n) {
            // Negation cannot overflow in this range. It would at INT64_MIN, which
            // pluralForms_data() covers with a fixed text instead.
            const qint64 a = n < 0 ? -n : n;
            // For n = 112 the last digit is 2, but 112 % 100 is 12, so the middle test fails and
            // "many" remains. For n = -21, a is 21 and the first test gives "one".
            const PluralForm expected =
                (a % 10 == 1 && a % 100 != 11) ? PluralForm::one
                : (a % 10 >= 2 && a % 10 <= 4 && !(a % 100 >= 12 && a % 100 <= 14))
                    ? PluralForm::few
                    : PluralForm::many;
            QCOMPARE(MessageSource::pluralForm(QStringLiteral("ru"), n), expected);
        }
    }

    // The messages are built here, while the rows are made, so countedMessages() only compares two
    // finished strings.
    void countedMessages_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const auto& en = AppLocalizations::forLocale(QStringLiteral("en"));
        const auto& ru = AppLocalizations::forLocale(QStringLiteral("ru"));
        // The name holds a placeholder on purpose. With chained QString::arg() calls, a name
        // inserted first would have its own %1 replaced by the count, giving "Мой 3 VPN".
        const QString name = QStringLiteral("Мой %1 VPN");
        QTest::newRow("en added one")
            << "en" << en.importSubscriptionAdded(1, name) << "Subscription “Мой %1 VPN”: 1 server";
        QTest::newRow("en added many") << "en" << en.importSubscriptionAdded(3, name)
                                       << "Subscription “Мой %1 VPN”: 3 servers";
        QTest::newRow("ru added few")
            << "ru" << ru.importSubscriptionAdded(3, name) << "Подписка «Мой %1 VPN»: 3 сервера";
        QTest::newRow("ru added many")
            << "ru" << ru.importSubscriptionAdded(25, name) << "Подписка «Мой %1 VPN»: 25 серверов";
        QTest::newRow("en updated")
            << "en" << en.importSubscriptionUpdated(1) << "Subscription updated: 1 server";
        QTest::newRow("ru updated")
            << "ru" << ru.importSubscriptionUpdated(21) << "Подписка обновлена: 21 сервер";
        QTest::newRow("en servers")
            << "en" << en.subscriptionServers(0) << "Subscription · 0 servers";
        QTest::newRow("ru servers") << "ru" << ru.subscriptionServers(2) << "Подписка · 2 сервера";
        QTest::newRow("en minutes") << "en" << en.fmtInMinutes(1) << "in 1 minute";
        QTest::newRow("ru minutes") << "ru" << ru.fmtInMinutes(5) << "через 5 минут";
        // The singular stands in the accusative after "через": "минуту", not "минута". 31 takes
        // this form because it ends in 1 and is not 11.
        QTest::newRow("ru minute one") << "ru" << ru.fmtInMinutes(31) << "через 31 минуту";
        QTest::newRow("en hours") << "en" << en.fmtInHours(12) << "in 12 hours";
        QTest::newRow("ru hours") << "ru" << ru.fmtInHours(2) << "через 2 часа";
        QTest::newRow("en days") << "en" << en.fmtInDays(1) << "in 1 day";
        QTest::newRow("ru days") << "ru" << ru.fmtInDays(11) << "через 11 дней";
    }

    void countedMessages() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }

    // Messages with arguments, under the names the interface uses, in both languages; an
    // argument holding "%1" stays as it is.
    void parameterisedMessages_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const auto& en = AppLocalizations::forLocale(QStringLiteral("en"));
        const auto& ru = AppLocalizations::forLocale(QStringLiteral("ru"));
        const QString name = QStringLiteral("Сервер %1");
        QTest::newRow("en xrayExitCode") << en.xrayExitCode(1) << "Xray exited with code 1.";
        QTest::newRow("ru xrayExitCode") << ru.xrayExitCode(-1) << "Xray завершился с кодом -1.";
        QTest::newRow("en coreStartFailed")
            << en.coreStartFailed("xray.exe", "denied %1") << "Couldn't start xray.exe: denied %1";
        QTest::newRow("ru coreStartFailed") << ru.coreStartFailed("xray.exe", "denied %1")
                                            << "Не удалось запустить xray.exe: denied %1";
        // Two arguments make the order of substitution visible: if name went in first and "B" in a
        // second pass, "B" could land on the %1 inside the name.
        QTest::newRow("en autoSwitched")
            << en.autoSwitched(name, "B") << "“Сервер %1” isn’t responding – switched to “B”";
        QTest::newRow("ru autoSwitched")
            << ru.autoSwitched(name, "B") << "«Сервер %1» не отвечает – переключились на «B»";
        QTest::newRow("en importAddedOne") << en.importAddedOne(name) << "Added: Сервер %1";
        QTest::newRow("ru importAddedOne") << ru.importAddedOne(name) << "Добавлен: Сервер %1";
        QTest::newRow("en importAddedMany") << en.importAddedMany(12) << "Servers added: 12";
        QTest::newRow("ru importAddedMany") << ru.importAddedMany(12) << "Добавлено серверов: 12";
        QTest::newRow("en importSubscriptionLoadError")
            << en.importSubscriptionLoadError("Exception: HTTP 404")
            << "Failed to load subscription: Exception: HTTP 404";
        QTest::newRow("ru importSubscriptionLoadError")
            << ru.importSubscriptionLoadError("Exception: HTTP 404")
            << "Ошибка загрузки подписки: Exception: HTTP 404";
    }

    void parameterisedMessages() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }

    // An unsupported locale must throw StateError instead of quietly giving another catalogue, so
    // callers have to pass a supported name, which isSupported() tells them.
    void catalogues() {
        QCOMPARE(AppLocalizations::forLocale(QStringLiteral("en")).localeName(),
                 QStringLiteral("en"));
        QCOMPARE(AppLocalizations::forLocale(QStringLiteral("ru")).localeName(),
                 QStringLiteral("ru"));
        QVERIFY(AppLocalizations::isSupported(QStringLiteral("ru")));
        QVERIFY(!AppLocalizations::isSupported(QStringLiteral("de")));
        try {
            AppLocalizations::forLocale(QStringLiteral("de"));
            // Reached only if forLocale() returned; QFAIL then records the failure and leaves the
            // slot.
            QFAIL("an unsupported locale gave a catalogue");
        } catch (const StateError& error) {
            // The message has to quote the rejected locale, so that a log shows which name was
            // asked for.
            QVERIFY(error.text().contains(QStringLiteral("\"de\"")));
        }
        // The current catalogue follows the locale.
        L10n::instance().setLanguage(AppLanguage::ru);
        QCOMPARE(L10n::instance().s().localeName(), QStringLiteral("ru"));
        // s() is asked again after the switch rather than kept from before, so the second answer
        // must come from the English catalogue.
        L10n::instance().setLanguage(AppLanguage::en);
        QCOMPARE(L10n::instance().s().purchaseDays(2), QStringLiteral("2 days"));
    }
};

QTEST_GUILESS_MAIN(TestL10n)
#include "tst_l10n.moc"
