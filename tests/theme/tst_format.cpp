// The display format helpers in both languages: dates, relative days, time left, traffic,
// speeds and durations, their boundaries, and the same helpers as the QML singleton `Format`.
#include "l10n/l10n.h"
#include "storage/kv_store.h"
#include "theme/format.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <cmath>
#include <ctime>
#include <limits>
#include <memory>
#include <optional>

namespace {

// Time offsets are in milliseconds because the tables feed them to addMSecs(). They are qint64 so
// that a row such as 36500 * day, about 3.15e12, does not overflow a 32-bit int. A day here is 24
// elapsed hours, not a calendar day.
constexpr qint64 second = 1000;
constexpr qint64 minute = 60 * second;
constexpr qint64 hour = 60 * minute;
constexpr qint64 day = 24 * hour;
// Each step is 1024 and not 1000, although the texts expected below say KB, MB, GB and TB. The
// 64-bit type matters from 2 * GiB on, which no longer fits a signed 32-bit int.
constexpr qint64 KiB = 1024;
constexpr qint64 MiB = 1024 * KiB;
constexpr qint64 GiB = 1024 * MiB;
constexpr qint64 TiB = 1024 * GiB;

// The fixed "now" of the tables: a Saturday morning in local (Berlin) time.
QDateTime now() {
    // With no zone given, the value is in local time, so it depends on the TZ that initTestCase()
    // sets: noon here is 11:00 UTC. The tests hand it to the helpers as their clock, which keeps
    // the expected texts the same on any day.
    return QDateTime(QDate(2026, 3, 7), QTime(12, 0));
}

// Months count from 1, as in QDate, while the JS dates in the QML rows count from 0. Leaving out
// the time gives local midnight.
QDateTime local(int y, int m, int d, int h = 0, int min = 0, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min, s, ms));
}

// An empty QVariant stands for a missing value in the tables.
std::optional<qint64> optionalBytes(const QVariant& value) {
    // toLongLong() of an empty QVariant is 0, so without the validity check a missing count and a
    // count of zero would become the same case, and the tables expect different results for them.
    return value.isValid() ? std::optional<qint64>(value.toLongLong()) : std::nullopt;
}

// The byte columns are declared as QVariant, and QtTest requires a cell to have exactly the type
// of its column. Wrapping the number here lets counted and missing cells share one column.
QVariant bytes(qint64 n) {
    return QVariant::fromValue(n);
}

} // namespace

// Checks Format through tables: each _data() slot fills the rows, and the slot of the same name
// runs once per row. Nearly all rows name the language, and time helpers get a fixed clock, so
// most results depend only on the time zone set up in initTestCase(). currentLanguageAndClock()
// covers the overloads that take neither, and qmlSingleton() calls the helpers from QML, where
// missing values and results need a conversion of their own.
class TestFormat : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;

private slots:
    // Runs once before the tables are built. If a check in it fails, QtTest runs none of the
    // tests, so a machine without the zone's data reports one clear cause instead of many wrong
    // dates.
    void initTestCase() {
        // Local time is Berlin's in every run, with its daylight-saving changes.
        qputenv("TZ", "Europe/Berlin");
        // qputenv() only changes the environment; tzset() makes the C library read the zone from
        // it again. It has to come before the first local time is worked out.
        tzset();
        // Two dates are needed to tell the zone from a fixed offset: 7 March is still winter time,
        // one hour ahead of UTC, and 1 July is summer time, two hours ahead. The rows about
        // 23-hour and 25-hour days rely on that change.
        QVERIFY2(now().offsetFromUtc() == 3600, "the local time zone is not Berlin's");
        QVERIFY(local(2026, 7, 1).offsetFromUtc() == 7200);
        // The directory is set before the store is initialised, so the store can already find the
        // temporary one. QTemporaryDir deletes it together with the test object.
        qputenv("TEKO_DATA_DIR", _dir.path().toLocal8Bit());
        KvStore::init();
    }

    // Any warning is a fault here: a missing counted form, a QML call the singleton refuses.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    // English is written as month name, unpadded day and year; Russian as padded day, padded month
    // and year with dots. QtTest turns the plain literals into QString as UTF-8, which is why the
    // Cyrillic texts in the later tables can stand here unwrapped.
    void date_data() {
        QTest::addColumn<QDateTime>("t");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en day unpadded") << local(2026, 3, 7, 8, 5) << "en"
                                         << "Mar 7, 2026";
        QTest::newRow("ru day and month padded") << local(2026, 3, 7, 8, 5) << "ru"
                                                 << "07.03.2026";
        QTest::newRow("en first month") << local(2026, 1, 1) << "en"
                                        << "Jan 1, 2026";
        QTest::newRow("en last day of the year") << local(2025, 12, 31, 23, 59) << "en"
                                                 << "Dec 31, 2025";
        QTest::newRow("ru last day of the year") << local(2025, 12, 31, 23, 59) << "ru"
                                                 << "31.12.2025";
        QTest::newRow("en may") << local(2026, 5, 19) << "en"
                                << "May 19, 2026";
        QTest::newRow("en sep") << local(2026, 9, 30) << "en"
                                << "Sep 30, 2026";
        // A time given in UTC is shown on the local calendar: 23:30 UTC is past midnight here.
        QTest::newRow("utc evening is the next local day")
            << QDateTime(QDate(2026, 3, 6), QTime(23, 30), QTimeZone::utc()) << "ru"
            << "07.03.2026";
        // The year has five digits, so a format limited to four would cut it. 29 February exists
        // in it because 20000 is divisible by 400.
        QTest::newRow("far future en") << local(20000, 2, 29) << "en"
                                       << "Feb 29, 20000";
        QTest::newRow("far future ru") << local(20000, 2, 29) << "ru"
                                       << "29.02.20000";
        // Together with the next row this fixes the choice of language: a tag with a region still
        // counts as English, and a language that is neither of the two gets the Russian form.
        QTest::newRow("region tag reads as english") << local(2026, 8, 2) << "en-GB"
                                                     << "Aug 2, 2026";
        QTest::newRow("another language reads as russian") << local(2026, 8, 2) << "de"
                                                           << "02.08.2026";
        // An invalid time gives an empty string, so a caller can show the result without checking
        // the time first.
        QTest::newRow("invalid time shows nothing") << QDateTime() << "en"
                                                    << "";
    }

    void date() {
        QFETCH(QDateTime, t);
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        QCOMPARE(Format::date(t, locale), expected);
    }

    // The offset is added to the fixed now(). The border is strict: one millisecond before now is
    // expired, while an offset of 0 still shows the date.
    void until_data() {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a minute ago en") << -minute << "en"
                                         << "Expired";
        QTest::newRow("a minute ago ru") << -minute << "ru"
                                         << "Истекла";
        QTest::newRow("a millisecond ago") << qint64(-1) << "en"
                                           << "Expired";
        QTest::newRow("long ago") << -3650 * day << "ru"
                                  << "Истекла";
        QTest::newRow("exactly now has not passed") << qint64(0) << "en"
                                                    << "Until Mar 7, 2026";
        QTest::newRow("later today ru") << 11 * hour << "ru"
                                        << "До 07.03.2026";
        // 25 days after 7 March is 1 April, since March has 31 days. The clocks change in between,
        // so the local time moves from 12:00 to 13:00, but the date stays the same.
        QTest::newRow("next month en") << 25 * day << "en"
                                       << "Until Apr 1, 2026";
        QTest::newRow("next month ru") << 25 * day << "ru"
                                       << "До 01.04.2026";
        // 36600 days is 76 days more than the 100 calendar years to 7 March 2126, because 2100 is
        // not a leap year and only 24 leap days fall in between. That leads to 22 May.
        QTest::newRow("far future") << 100 * 366 * day << "en"
                                    << "Until May 22, 2126";
    }

    void until() {
        QFETCH(qint64, offset);
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        QCOMPARE(Format::until(now().addMSecs(offset), locale, now()), expected);
    }

    // Both the shown time and the clock are columns here, because the choice between "today",
    // "yesterday" and a date depends on the two calendar days and not on the time between them.
    void updatedAt_data() {
        QTest::addColumn<QDateTime>("t");
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        const QDateTime noon = now();
        QTest::newRow("today en") << local(2026, 3, 7, 8, 5) << noon << "en"
                                  << "today, 08:05";
        QTest::newRow("today ru") << local(2026, 3, 7, 8, 5) << noon << "ru"
                                  << "сегодня, 08:05";
        QTest::newRow("today at midnight") << local(2026, 3, 7) << noon << "en"
                                           << "today, 00:00";
        // A time later than the clock still reads "today" when the day is the same. There is no
        // word for tomorrow: the row for 8 March expects the full date.
        QTest::newRow("later today is still today") << local(2026, 3, 7, 23, 59, 59) << noon << "en"
                                                    << "today, 23:59";
        QTest::newRow("yesterday just before midnight")
            << local(2026, 3, 6, 23, 59, 59) << noon << "en"
            << "yesterday, 23:59";
        QTest::newRow("yesterday at midnight ru") << local(2026, 3, 6) << noon << "ru"
                                                  << "вчера, 00:00";
        // Only 90 seconds lie between the two times, yet midnight does too, so the answer is
        // "yesterday". A rule based on elapsed hours would fail here.
        QTest::newRow("a minute ago across midnight is yesterday")
            << local(2026, 3, 6, 23, 59) << local(2026, 3, 7, 0, 0, 30) << "en"
            << "yesterday, 23:59";
        QTest::newRow("two days ago en") << local(2026, 3, 5, 23, 59) << noon << "en"
                                         << "Mar 5, 2026, 23:59";
        QTest::newRow("two days ago ru") << local(2026, 3, 5, 23, 59) << noon << "ru"
                                         << "05.03.2026, 23:59";
        QTest::newRow("tomorrow shows the date") << local(2026, 3, 8, 0, 1) << noon << "en"
                                                 << "Mar 8, 2026, 00:01";
        QTest::newRow("next year ru") << local(2027, 1, 2, 9, 0) << noon << "ru"
                                      << "02.01.2027, 09:00";
        QTest::newRow("long ago") << local(1999, 12, 31, 18, 30) << noon << "en"
                                  << "Dec 31, 1999, 18:30";
        QTest::newRow("utc time shown in local time")
            << QDateTime(QDate(2026, 3, 6), QTime(23, 30), QTimeZone::utc()) << noon << "en"
            << "today, 00:30";
        // The day the clocks go forward has 23 hours: its morning is still "yesterday" the
        // next day, and the day before it is no longer "yesterday".
        QTest::newRow("yesterday was 23 hours long")
            << local(2026, 3, 29, 10, 0) << local(2026, 3, 30, 10, 0) << "en"
            << "yesterday, 10:00";
        // From 28 March 12:00 to 30 March 10:00 is 45 elapsed hours, as the night before the
        // 29th's morning loses one. That is less than 48, but two calendar days back, so the date
        // is shown.
        QTest::newRow("two days back across a 23-hour day")
            << local(2026, 3, 28, 12, 0) << local(2026, 3, 30, 10, 0) << "en"
            << "Mar 28, 2026, 12:00";
        // The opposite case: the clocks go back on 25 October, so 47 hours pass between 01:00 on
        // that day and 23:00 on the next. It is still the previous calendar day and therefore
        // "yesterday".
        QTest::newRow("yesterday was 25 hours long")
            << local(2026, 10, 25, 1, 0) << local(2026, 10, 26, 23, 0) << "ru"
            << "вчера, 01:00";
        QTest::newRow("invalid time shows nothing") << QDateTime() << noon << "en"
                                                    << "";
    }

    void updatedAt() {
        QFETCH(QDateTime, t);
        QFETCH(QDateTime, at);
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        QCOMPARE(Format::updatedAt(t, locale, at), expected);
    }

    // The largest unit that fits at least once is used, and the rest is dropped, not rounded. A
    // null QString() in the expected column stands for no result at all, which timeLeft() tells
    // apart from an empty text.
    void timeLeft_data() {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected"); // null: nothing shown
        QTest::newRow("past") << -day << "en" << QString();
        QTest::newRow("a millisecond ago") << qint64(-1) << "ru" << QString();
        // Zero is not past yet, so it must give a text, and anything under a minute is raised to
        // one minute rather than shown as 0. One millisecond earlier, in the row above, nothing is
        // shown.
        QTest::newRow("now is at least a minute") << qint64(0) << "en"
                                                  << "in 1 minute";
        QTest::newRow("30 s en") << 30 * second << "en"
                                 << "in 1 minute";
        QTest::newRow("30 s ru") << 30 * second << "ru"
                                 << "через 1 минуту";
        QTest::newRow("59 s") << 59 * second << "en"
                              << "in 1 minute";
        QTest::newRow("one minute") << minute << "en"
                                    << "in 1 minute";
        // 2 * minute - 1 is 119999 ms; whole division by 60000 gives 1, so the text changes to 2
        // only at the full second minute.
        QTest::newRow("just under two minutes") << 2 * minute - 1 << "en"
                                                << "in 1 minute";
        QTest::newRow("two minutes ru") << 2 * minute << "ru"
                                        << "через 2 минуты";
        // Russian needs three counted forms, and the rows cover each: 1 минуту, 2 минуты, 5 минут.
        // The last digit alone does not decide: 21 takes the singular "час", but 11 takes "дней".
        QTest::newRow("five minutes ru") << 5 * minute << "ru"
                                         << "через 5 минут";
        QTest::newRow("59 min 30 s en") << 59 * minute + 30 * second << "en"
                                        << "in 59 minutes";
        QTest::newRow("59 min 30 s ru") << 59 * minute + 30 * second << "ru"
                                        << "через 59 минут";
        QTest::newRow("just under an hour") << hour - 1 << "en"
                                            << "in 59 minutes";
        QTest::newRow("one hour en") << hour << "en"
                                     << "in 1 hour";
        QTest::newRow("one hour ru") << hour << "ru"
                                     << "через 1 час";
        QTest::newRow("two hours ru") << 2 * hour + 59 * minute << "ru"
                                      << "через 2 часа";
        QTest::newRow("21 hours ru") << 21 * hour << "ru"
                                     << "через 21 час";
        QTest::newRow("just under a day") << day - 1 << "en"
                                          << "in 23 hours";
        QTest::newRow("one day en") << day << "en"
                                    << "in 1 day";
        // The hour beyond the full day is dropped: 25 / 24 gives 1 day.
        QTest::newRow("25 hours ru") << 25 * hour << "ru"
                                     << "через 1 день";
        QTest::newRow("72 hours en") << 72 * hour << "en"
                                     << "in 3 days";
        QTest::newRow("72 hours ru") << 72 * hour << "ru"
                                     << "через 3 дня";
        QTest::newRow("11 days ru") << 11 * day + hour << "ru"
                                    << "через 11 дней";
        QTest::newRow("far future") << 36500 * day << "en"
                                    << "in 36500 days";
    }

    void timeLeft() {
        QFETCH(qint64, offset);
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        // Presence is compared apart from the text because QCOMPARE treats a null and an empty
        // QString as equal. Without the first check a helper that returned an empty string instead
        // of nullopt would pass.
        const std::optional<QString> shown =
            Format::timeLeft(now().addMSecs(offset), locale, now());
        QCOMPARE(shown.has_value(), !expected.isNull());
        QCOMPARE(shown.value_or(QString()), expected);
    }

    // Stands outside the table because its rows are offsets from now(), which always make a valid
    // time.
    void timeLeftOfNoTime() {
        QCOMPARE(Format::timeLeft(QDateTime(), QStringLiteral("en"), now()), std::nullopt);
    }

    // The limit of 72 hours is exclusive: one millisecond less is soon, exactly 72 hours is not. A
    // time already past counts as soon however old it is, while a missing time does not.
    void expiresSoon_data() {
        QTest::addColumn<QVariant>("offset"); // empty: no time
        QTest::addColumn<bool>("soon");
        QTest::newRow("no time") << QVariant() << false;
        QTest::newRow("yesterday") << QVariant(-day) << true;
        QTest::newRow("long past") << QVariant(-36500 * day) << true;
        QTest::newRow("now") << QVariant(qint64(0)) << true;
        QTest::newRow("71 h 59 min") << QVariant(71 * hour + 59 * minute) << true;
        QTest::newRow("just under 72 h") << QVariant(72 * hour - 1) << true;
        QTest::newRow("exactly 72 h") << QVariant(72 * hour) << false;
        QTest::newRow("72 h 1 min") << QVariant(72 * hour + minute) << false;
        QTest::newRow("far future") << QVariant(36500 * day) << false;
    }

    void expiresSoon() {
        QFETCH(QVariant, offset);
        QFETCH(bool, soon);
        const std::optional<QDateTime> t =
            offset.isValid() ? std::optional(now().addMSecs(offset.toLongLong())) : std::nullopt;
        QCOMPARE(Format::expiresSoon(t, now()), soon);
    }

    // An invalid QDateTime inside a filled optional is a different input from the empty optional
    // of the "no time" row, and both must give false.
    void expiresSoonOfInvalidTime() { QVERIFY(!Format::expiresSoon(QDateTime(), now())); }

    // Without a usable total the unit follows the used count; with one, both numbers share the
    // unit of the total, which is written once at the end. As an example, 1536000000 / 1073741824
    // is about 1.43 and shows as 1.4 GB.
    void traffic_data() {
        QTest::addColumn<QVariant>("used");  // empty: missing
        QTest::addColumn<QVariant>("total"); // empty: missing
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected"); // null: nothing shown
        const QVariant none;
        QTest::newRow("both missing") << none << none << "en" << QString();
        QTest::newRow("1.4 GB ru") << bytes(1536000000) << none << "ru"
                                   << "1,4 ГБ";
        QTest::newRow("1.4 GB en") << bytes(1536000000) << none << "en"
                                   << "1.4 GB";
        QTest::newRow("bytes") << bytes(512) << none << "en"
                               << "512 B";
        QTest::newRow("bytes ru") << bytes(512) << none << "ru"
                                  << "512 Б";
        QTest::newRow("zero") << bytes(0) << none << "en"
                              << "0 B";
        QTest::newRow("of total en") << bytes(5 * GiB) << bytes(50 * GiB) << "en"
                                     << "5 of 50 GB";
        QTest::newRow("of total ru") << bytes(5 * GiB) << bytes(50 * GiB) << "ru"
                                     << "5 из 50 ГБ";
        // A total of zero or less is treated as absent, so only the used amount appears.
        QTest::newRow("zero total is ignored") << bytes(GiB) << bytes(0) << "en"
                                               << "1 GB";
        QTest::newRow("negative total is ignored") << bytes(GiB) << bytes(-1) << "en"
                                                   << "1 GB";
        QTest::newRow("missing used counts as 0") << none << bytes(50 * GiB) << "en"
                                                  << "0 of 50 GB";
        // A zero total still differs from a missing one: here the used count falls back to 0 and
        // is shown, while two missing values give no text.
        QTest::newRow("missing used, no total") << none << bytes(0) << "ru"
                                                << "0 Б";
        QTest::newRow("no decimals from 100 on") << bytes(150 * KiB) << none << "en"
                                                 << "150 KB";
        QTest::newRow("one decimal below 100") << bytes(1126) << none << "en"
                                               << "1.1 KB";
        QTest::newRow("decimal comma") << bytes(1126) << none << "ru"
                                       << "1,1 КБ";
        // 1280 / 1024 is exactly 1.25, a tie that must go up to 1.3. Formatting that rounds ties
        // to the even digit would give 1.2.
        QTest::newRow("half rounds up") << bytes(1280) << none << "en"
                                        << "1.3 KB";
        // 99.96 KB rounds to 100 at one decimal: shown as a value of 100, without decimals.
        QTest::newRow("99.96 KB") << bytes(102359) << none << "en"
                                  << "100 KB";
        // 102339 / 1024 is about 99.94, which stays below 100 after rounding and so keeps its
        // decimal, unlike the row above.
        QTest::newRow("99.94 KB") << bytes(102339) << none << "ru"
                                  << "99,9 КБ";
        // 2007 / 1024 is about 1.96 and rounds to 2.0; a zero decimal is left out.
        QTest::newRow("1.96 KB rounds to a whole 2") << bytes(2007) << none << "en"
                                                     << "2 KB";
        QTest::newRow("largest byte count") << bytes(1023) << none << "en"
                                            << "1023 B";
        QTest::newRow("one KiB") << bytes(KiB) << none << "en"
                                 << "1 KB";
        // The unit is chosen from the byte count before rounding. One byte short of a MiB is
        // therefore still in KB, and 1023.999 is then rounded to 1024.
        QTest::newRow("just under a MiB stays in KB") << bytes(MiB - 1) << none << "en"
                                                      << "1024 KB";
        QTest::newRow("one MiB") << bytes(MiB) << none << "ru"
                                 << "1 МБ";
        QTest::newRow("one GiB") << bytes(GiB) << none << "en"
                                 << "1 GB";
        QTest::newRow("one TiB") << bytes(TiB) << none << "ru"
                                 << "1 ТБ";
        QTest::newRow("1024 TB stays in TB") << bytes(1024 * TiB) << none << "en"
                                             << "1024 TB";
        // 2^63 - 1 bytes divided by 2^40 is 2^23, or 8388608, after rounding. TB is the last unit,
        // so the number grows instead of moving to a larger one.
        QTest::newRow("largest count") << bytes(std::numeric_limits<qint64>::max()) << none << "en"
                                       << "8388608 TB";
        QTest::newRow("unit from the total") << bytes(512 * MiB) << bytes(2 * GiB) << "en"
                                             << "0.5 of 2 GB";
        QTest::newRow("used above total") << bytes(3 * GiB) << bytes(2 * GiB) << "ru"
                                          << "3 из 2 ГБ";
        // 1 MiB is about 0.000001 of a TiB and rounds to 0, since the used count does not get a
        // smaller unit of its own.
        QTest::newRow("small use of a large total") << bytes(MiB) << bytes(TiB) << "en"
                                                    << "0 of 1 TB";
        QTest::newRow("total just under a GiB") << bytes(100 * MiB) << bytes(GiB - 1) << "en"
                                                << "100 of 1024 MB";
    }

    void traffic() {
        QFETCH(QVariant, used);
        QFETCH(QVariant, total);
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        const std::optional<QString> shown =
            Format::traffic(optionalBytes(used), optionalBytes(total), locale);
        QCOMPARE(shown.has_value(), !expected.isNull());
        QCOMPARE(shown.value_or(QString()), expected);
    }

    // A share of 0 is a real result, so the tables mark "nothing" with a negative number. Without
    // a positive total there is nothing to divide by; otherwise the result is held between 0 and
    // 1.
    void trafficShare_data() {
        QTest::addColumn<QVariant>("used");
        QTest::addColumn<QVariant>("total");
        QTest::addColumn<double>("share"); // negative: nothing
        const QVariant none;
        QTest::newRow("both missing") << none << none << -1.0;
        QTest::newRow("no total") << bytes(10) << none << -1.0;
        QTest::newRow("zero total") << bytes(10) << bytes(0) << -1.0;
        QTest::newRow("negative total") << bytes(10) << bytes(-5) << -1.0;
        QTest::newRow("missing used is 0") << none << bytes(100) << 0.0;
        QTest::newRow("a quarter") << bytes(50) << bytes(200) << 0.25;
        QTest::newRow("all") << bytes(200) << bytes(200) << 1.0;
        QTest::newRow("over the total is full") << bytes(300) << bytes(200) << 1.0;
        QTest::newRow("negative use is empty") << bytes(-5) << bytes(200) << 0.0;
        // Half of the largest count over the largest count must come out as 0.5. Scaling the used
        // count as an integer before dividing, for example by 100, would overflow here.
        QTest::newRow("largest counts") << bytes(std::numeric_limits<qint64>::max() / 2)
                                        << bytes(std::numeric_limits<qint64>::max()) << 0.5;
    }

    void trafficShare() {
        QFETCH(QVariant, used);
        QFETCH(QVariant, total);
        QFETCH(double, share);
        const std::optional<double> shown =
            Format::trafficShare(optionalBytes(used), optionalBytes(total));
        QCOMPARE(shown.has_value(), share >= 0);
        // The value is read only when there is one; dereferencing an empty optional is undefined,
        // and its absence has already been compared above. QCOMPARE allows a tiny relative
        // difference between doubles.
        if (shown) {
            QCOMPARE(*shown, share);
        }
    }

    // Speeds always carry one decimal, unlike traffic, so 100 is "100.0". Large numbers get no
    // thousands separator: 1234.56 becomes 1234,6.
    void speed_data() {
        QTest::addColumn<double>("x");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero en") << 0.0 << "en"
                                 << "0.0";
        QTest::newRow("zero ru") << 0.0 << "ru"
                                 << "0,0";
        QTest::newRow("rounded down") << 12.34 << "en"
                                      << "12.3";
        QTest::newRow("rounded up ru") << 12.36 << "ru"
                                       << "12,4";
        // 0.25 is stored exactly in binary, so this is a true tie and shows that halves go up
        // rather than to the even digit.
        QTest::newRow("half up") << 0.25 << "en"
                                 << "0.3";
        QTest::newRow("whole keeps its decimal") << 100.0 << "en"
                                                 << "100.0";
        QTest::newRow("large") << 1234.56 << "ru"
                               << "1234,6";
        QTest::newRow("rounds to a whole") << 9.96 << "en"
                                           << "10.0";
        // -0.04 rounds to zero but keeps its sign in floating point; printed directly it would
        // read "-0.0".
        QTest::newRow("tiny negative is no minus zero") << -0.04 << "en"
                                                        << "0.0";
        QTest::newRow("negative") << -1.5 << "ru"
                                  << "-1,5";
        // NaN and positive infinity have no digits to show, so both are written as zero.
        QTest::newRow("not a number") << std::nan("") << "en"
                                      << "0.0";
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "en"
                                  << "0.0";
    }

    void speed() {
        QFETCH(double, x);
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        QCOMPARE(Format::speed(x, locale), expected);
    }

    // Hours have at least two digits and never turn into days: 100 * 3600 + 5 seconds is
    // 100:00:05. A negative count, as after the clock was set back, is shown as zero.
    void elapsed_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << qint64(0) << "00:00:00";
        QTest::newRow("one second") << qint64(1) << "00:00:01";
        QTest::newRow("59 s") << qint64(59) << "00:00:59";
        QTest::newRow("one minute") << qint64(60) << "00:01:00";
        QTest::newRow("just under an hour") << qint64(3599) << "00:59:59";
        QTest::newRow("one hour") << qint64(3600) << "01:00:00";
        QTest::newRow("mixed") << qint64(3661) << "01:01:01";
        QTest::newRow("just under a day") << qint64(86399) << "23:59:59";
        QTest::newRow("a day is 24 hours") << qint64(86400) << "24:00:00";
        QTest::newRow("72 h") << qint64(72 * 3600) << "72:00:00";
        QTest::newRow("hours are not limited") << qint64(100 * 3600 + 5) << "100:00:05";
        QTest::newRow("clock went back") << qint64(-1) << "00:00:00";
        QTest::newRow("far back") << qint64(-3601) << "00:00:00";
    }

    void elapsed() {
        QFETCH(qint64, seconds);
        QFETCH(QString, expected);
        QCOMPARE(Format::elapsed(seconds), expected);
    }

    // The short forms read the interface language and the clock.
    void currentLanguageAndClock() {
        // L10n is a single shared object, so a language set here stays set after this test. The
        // tables are not affected where they pass the language themselves.
        L10n& l10n = L10n::instance();
        const QDateTime past = QDateTime::currentDateTime().addSecs(-60);
        // 90 minutes lies midway between one and two hours, so the text stays "in 1 hour" even if
        // the test takes a while to reach the check.
        const QDateTime soon = QDateTime::currentDateTime().addSecs(90 * 60);
        l10n.setLanguage(AppLanguage::en);
        QCOMPARE(Format::speed(1.5), QStringLiteral("1.5"));
        QCOMPARE(Format::until(past), QStringLiteral("Expired"));
        QCOMPARE(Format::timeLeft(soon), std::optional<QString>(QStringLiteral("in 1 hour")));
        QCOMPARE(Format::traffic(1126, std::nullopt),
                 std::optional<QString>(QStringLiteral("1.1 KB")));
        QCOMPARE(Format::date(local(2026, 3, 7)), QStringLiteral("Mar 7, 2026"));
        // The expected text is built from the same moment that is passed in, so a change of minute
        // between the two lines cannot make them differ.
        const QDateTime current = QDateTime::currentDateTime();
        QCOMPARE(Format::updatedAt(current),
                 QStringLiteral("today, ") + current.time().toString(QStringLiteral("HH:mm")));
        QVERIFY(Format::expiresSoon(soon));
        // Four days more make 97.5 hours, beyond the limit of 72.
        QVERIFY(!Format::expiresSoon(soon.addDays(4)));
        // The same short forms are called again after the switch, which shows that the language is
        // looked up at each call and not kept from the first one.
        l10n.setLanguage(AppLanguage::ru);
        QCOMPARE(Format::speed(1.5), QStringLiteral("1,5"));
        QCOMPARE(Format::until(past), QStringLiteral("Истекла"));
        QCOMPARE(Format::timeLeft(soon), std::optional<QString>(QStringLiteral("через 1 час")));
        QCOMPARE(Format::date(local(2026, 3, 7)), QStringLiteral("07.03.2026"));
        QCOMPARE(Format::traffic(std::nullopt, 2 * GiB),
                 std::optional<QString>(QStringLiteral("0 из 2 ГБ")));
    }

    // The QML singleton: missing values as undefined or null, numbers as JS numbers.
    void qmlSingleton_data() {
        // The expression is pasted into a QML property and its result compared as text, so
        // booleans read "true" or "false" and numbers appear as digits. An empty expected text
        // stands for nothing to show.
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("expected");
        QTest::newRow("traffic of nothing") << "Format.traffic(undefined, null, 'en')"
                                            << "";
        QTest::newRow("traffic, used only") << "Format.traffic(1126, undefined, 'en')"
                                            << "1.1 KB";
        QTest::newRow("traffic of a total") << "Format.traffic(null, 50 * 1073741824, 'ru')"
                                            << "0 из 50 ГБ";
        // A string is not converted to a count, even when it holds digits; it is handled like a
        // missing value.
        QTest::newRow("traffic of a text is nothing") << "Format.traffic('5', null, 'en')"
                                                      << "";
        // JS numbers are doubles, which hold each whole number only up to 2^53, but a power of two
        // such as 2^60 stays exact. Divided by 2^40 it gives 1048576.
        QTest::newRow("traffic above 2^53") << "Format.traffic(Math.pow(2, 60), null, 'en')"
                                            << "1048576 TB";
        QTest::newRow("share") << "Format.trafficShare(50, 200)"
                               << "0.25";
        // In C++ a missing share is an empty optional; the QML side returns -1 instead, which
        // cannot be mistaken for a share between 0 and 1.
        QTest::newRow("share without total") << "Format.trafficShare(50, undefined)"
                                             << "-1";
        QTest::newRow("share without use") << "Format.trafficShare(null, 200)"
                                           << "0";
        QTest::newRow("speed") << "Format.speed(2.5, 'ru')"
                               << "2,5";
        QTest::newRow("elapsed") << "Format.elapsed(3661)"
                                 << "01:01:01";
        // JS months count from 0, so the 2 means March and the date equals local(2026, 3, 7, 8,
        // 5).
        QTest::newRow("date") << "Format.date(new Date(2026, 2, 7, 8, 5), 'en')"
                              << "Mar 7, 2026";
        QTest::newRow("until past") << "Format.until(new Date(Date.now() - 60000), 'ru')"
                                    << "Истекла";
        // setHours() returns a number of milliseconds, not a Date, so it is wrapped in a new Date.
        // The result is today's local midnight, whatever day the test runs on.
        QTest::newRow("updatedAt today")
            << "Format.updatedAt(new Date(new Date().setHours(0, 0, 0, 0)), 'en')"
            << "today, 00:00";
        QTest::newRow("time left") << "Format.timeLeft(new Date(Date.now() + 90 * 60000), 'en')"
                                   << "in 1 hour";
        QTest::newRow("time left of the past")
            << "Format.timeLeft(new Date(Date.now() - 1000), 'en')"
            << "";
        // The subscription line's expiry is undefined while there is none.
        QTest::newRow("until of undefined") << "Format.until(undefined, 'en')"
                                            << "";
        QTest::newRow("date of null") << "Format.date(null, 'ru')"
                                      << "";
        QTest::newRow("updatedAt of undefined") << "Format.updatedAt(undefined, 'en')"
                                                << "";
        QTest::newRow("time left of undefined") << "Format.timeLeft(undefined, 'en')"
                                                << "";
        QTest::newRow("soon") << "Format.expiresSoon(new Date(Date.now() + 3600000))"
                              << "true";
        QTest::newRow("not soon") << "Format.expiresSoon(new Date(Date.now() + 73 * 3600000))"
                                  << "false";
        QTest::newRow("soon of undefined") << "Format.expiresSoon(undefined)"
                                           << "false";
        QTest::newRow("soon of null") << "Format.expiresSoon(null)"
                                      << "false";
        QTest::newRow("soon of an invalid date") << "Format.expiresSoon(new Date(NaN))"
                                                 << "false";
        // The number 0 must not be read as a time: as milliseconds since 1970 it would be long
        // past, and the answer would be true.
        QTest::newRow("soon of a number") << "Format.expiresSoon(0)"
                                          << "false";
    }

    // Each row gets its own engine, so nothing carries over between expressions. The binding is
    // evaluated while the object is created, and a call that QML rejects prints a warning, which
    // init() has turned into a failure.
    void qmlSingleton() {
        QFETCH(QString, expression);
        QFETCH(QString, expected);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(
            ("import QtQml\nimport Teko\nQtObject { property var value: " + expression + " }")
                .toUtf8(),
            QUrl());
        // create() hands ownership to the caller. The pointer is declared after the engine and the
        // component, so the object is destroyed before both. A null result means the text did not
        // compile or load, and errorString() then says why.
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("value").toString(), expected);
    }
};

// Supplies main() with the application object and the run of the private slots. The include after
// it is needed because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestFormat)
#include "tst_format.moc"
