// Reading the update service's answer (types, defaults, the fields that must be there), the
// installer's file name as it may be used on disk, and the texts a failed update shows.
// URLs inside raw string literals are written with JSON's "\/" escape: moc (Qt 6.4) takes
// "//" inside a raw string for a comment and then skips the test class.
#include "features/update/app_update_info.h"
#include "l10n/app_localizations.h"
#include "utils/errors.h"

#include <QTest>

#include <limits>

namespace {

// A table cell for an optional text: an invalid QVariant is "none".
QVariant none() {
    return QVariant();
}

// Brings an optional into the form the table cells have. An empty text becomes a valid QVariant
// holding "", so it never equals none().
QVariant optional(const std::optional<QString>& value) {
    return value ? QVariant(*value) : QVariant();
}

} // namespace

// Most tests feed a response body to AppUpdateInfo::fromBody, which either returns the filled
// structure or throws a Failure. The tables divide that work: plain fields, the nested download
// object, and bodies that must be refused. The last two pairs of functions check the file name
// helper and the translated texts, which need no body.
class TestAppUpdateInfo : public QObject {
    Q_OBJECT

private slots:
    // The minVersion in the first row has no column, so this table only shows that a text there is
    // accepted; its type is checked in refused_data.
    void fields_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("latest");
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("mandatory");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("releaseUrl");

        QTest::newRow("every field")
            << QByteArray(
                   R"({"latest":"1.6.0","updateAvailable":true,"mandatory":true,)"
                   R"("notes":"Быстрее","releaseUrl":"https:\/\/r\/1.6.0","minVersion":"1.4"})")
            << "1.6.0" << true << true << "Быстрее"
            << "https://r/1.6.0";
        // No field is required at the top level: missing texts become empty and missing flags
        // false.
        QTest::newRow("empty object → defaults") << QByteArray("{}") << "" << false << false << ""
                                                 << "";
        // A null is treated like a missing key, for the download object as well.
        QTest::newRow("nulls → defaults")
            << QByteArray(R"({"latest":null,"updateAvailable":null,"mandatory":null,)"
                          R"("notes":null,"releaseUrl":null,"minVersion":null,"download":null})")
            << "" << false << false << ""
            << "";
        // The text "true" and the number 1 both read as false without a failure. Flags are more
        // lenient than texts here: a wrong type in "latest" or "notes" refuses the whole answer.
        QTest::newRow("flags true only for JSON true")
            << QByteArray(R"({"updateAvailable":"true","mandatory":1})") << "" << false << false
            << ""
            << "";
        QTest::newRow("unknown keys ignored")
            << QByteArray(R"({"latest":"2.0","extra":[1,2],"updateAvailable":true})") << "2.0"
            << true << false << ""
            << "";
    }

    // QTEST compares a value with the current row's column of that name, so only the body has to
    // be fetched by hand.
    void fields() {
        QFETCH(QByteArray, body);
        const AppUpdateInfo info = AppUpdateInfo::fromBody(body);
        QTEST(info.latest, "latest");
        QTEST(info.updateAvailable, "available");
        QTEST(info.mandatory, "mandatory");
        QTEST(info.notes, "notes");
        QTEST(info.releaseUrl, "releaseUrl");
    }

    void download_data() {
        QTest::addColumn<QByteArray>("download"); // the value of "download"
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QVariant>("fallbackUrl");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QVariant>("sha256");

        // The checksum keeps its capitals; reading doesn't change its case.
        QTest::newRow("every field")
            << QByteArray(R"({"url":"http:\/\/a\/x.exe","fallbackUrl":"http:\/\/b\/x.exe",)"
                          R"("name":"x.exe","size":1234,"sha256":"AB12"})")
            << true << "http://a/x.exe" << QVariant("http://b/x.exe") << "x.exe" << qint64(1234)
            << QVariant("AB12");
        // Only url and name are needed. A missing size reads as 0, while a missing fallback link
        // or checksum is none rather than an empty text.
        QTest::newRow("only the required fields") << QByteArray(R"({"url":"u","name":"n"})") << true
                                                  << "u" << none() << "n" << qint64(0) << none();
        QTest::newRow("nulls for the optional fields")
            << QByteArray(R"({"url":"u","name":"n","fallbackUrl":null,"size":null,"sha256":null})")
            << true << "u" << none() << "n" << qint64(0) << none();
        QTest::newRow("size truncated") << QByteArray(R"({"url":"u","name":"n","size":12.9})")
                                        << true << "u" << none() << "n" << qint64(12) << none();
        // Cut towards zero, -3.7 gives -3 and not -4. A negative size is read as it stands and not
        // refused.
        QTest::newRow("negative size truncated towards zero")
            << QByteArray(R"({"url":"u","name":"n","size":-3.7})") << true << "u" << none() << "n"
            << qint64(-3) << none();
        // 1e30 is far above the largest qint64, about 9.2e18, and must end at that limit. A plain
        // cast from double would be undefined for such a value.
        QTest::newRow("size beyond the integers")
            << QByteArray(R"({"url":"u","name":"n","size":1e30})") << true << "u" << none() << "n"
            << std::numeric_limits<qint64>::max() << none();
        // A download that is not an object counts as no download and the rest of the answer stays
        // usable. Only an object with bad fields is refused.
        QTest::newRow("a text → none") << QByteArray(R"("http:\/\/a\/x.exe")") << false << ""
                                       << none() << "" << qint64(0) << none();
        // The object inside the array would be valid by itself, but it is not unwrapped.
        QTest::newRow("an array → none") << QByteArray(R"([{"url":"u","name":"n"}])") << false << ""
                                         << none() << "" << qint64(0) << none();
        QTest::newRow("true → none")
            << QByteArray("true") << false << "" << none() << "" << qint64(0) << none();
    }

    void download() {
        QFETCH(QByteArray, download);
        // The cell is pasted in as raw JSON, so a row can hold an object, an array, a quoted text
        // or a bare true.
        const AppUpdateInfo info = AppUpdateInfo::fromBody(
            QByteArray(R"({"latest":"1.6.0","download":)") + download + "}");
        QTEST(info.download.has_value(), "present");
        // Without a download there is nothing to dereference, and the row's remaining cells are
        // mere fillers.
        if (!info.download) {
            return;
        }
        QTEST(info.download->url, "url");
        QTEST(optional(info.download->fallbackUrl), "fallbackUrl");
        QTEST(info.download->name, "name");
        QTEST(info.download->size, "size");
        QTEST(optional(info.download->sha256), "sha256");
    }

    // Each row is a body that must make fromBody throw, with the exact message. For a bad field
    // the message names the key, so the three kinds "missing", "not a string" and "not a number"
    // can be told apart.
    void refused_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        // One optional field of the wrong type is enough to refuse the whole answer, although null
        // in the same place is accepted.
        QTest::newRow("minVersion a number") << QByteArray(R"({"minVersion":140})")
                                             << R"(update info: "minVersion" is not a string)";
        QTest::newRow("minVersion an object")
            << QByteArray(R"({"minVersion":{}})") << R"(update info: "minVersion" is not a string)";
        QTest::newRow("minVersion true") << QByteArray(R"({"minVersion":true})")
                                         << R"(update info: "minVersion" is not a string)";
        QTest::newRow("latest a number")
            << QByteArray(R"({"latest":1.6})") << R"(update info: "latest" is not a string)";
        QTest::newRow("notes an array")
            << QByteArray(R"({"notes":["a"]})") << R"(update info: "notes" is not a string)";
        QTest::newRow("download without url")
            << QByteArray(R"({"download":{"name":"n"}})") << R"(update info: "url" is missing)";
        // For a required field null is the same as missing; a value of another type, as in the
        // next row, gets its own message.
        QTest::newRow("download with a null name")
            << QByteArray(R"({"download":{"url":"u","name":null}})")
            << R"(update info: "name" is missing)";
        QTest::newRow("download name a number")
            << QByteArray(R"({"download":{"url":"u","name":7}})")
            << R"(update info: "name" is not a string)";
        // Digits inside a text are not converted to a number.
        QTest::newRow("size a text")
            << QByteArray(R"({"download":{"url":"u","name":"n","size":"9"}})")
            << R"(update info: "size" is not a number)";
        QTest::newRow("sha256 a number")
            << QByteArray(R"({"download":{"url":"u","name":"n","sha256":12}})")
            << R"(update info: "sha256" is not a string)";
        // This is valid JSON, but the top level must be an object. A body that can't be parsed at
        // all, such as the HTML page below, gets the other message.
        QTest::newRow("an array") << QByteArray("[]") << "update info: not a JSON object";
        QTest::newRow("a number") << QByteArray("1") << "update info: not a JSON object";
        QTest::newRow("not JSON") << QByteArray("<html>") << "update info: not JSON";
        QTest::newRow("empty body") << QByteArray() << "update info: not JSON";
        // The byte FF can't occur in UTF-8. It must fail the whole body and not be replaced by a
        // substitute character inside "latest".
        QTest::newRow("invalid UTF-8")
            << QByteArray("{\"latest\":\"\xff\"}") << "update info: not JSON";
    }

    void refused() {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        try {
            AppUpdateInfo::fromBody(body);
            // Reached only if nothing was thrown. QFAIL records the failure and leaves the
            // function, so the handler below doesn't see it.
            QFAIL("read without a failure");
        } catch (const Failure& failure) {
            QCOMPARE(failure.message(), message);
        }
    }

    // The name comes from the server and is to be used on disk, so only the part after the last
    // separator may remain, and none if that part can't name a file.
    void installerFileName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("fileName");
        QTest::newRow("plain") << "TekoVPN-Setup-1.6.0.exe" << QVariant("TekoVPN-Setup-1.6.0.exe");
        QTest::newRow("parent folder") << "../x.exe" << QVariant("x.exe");
        // Both kinds of slash separate folders on every platform. Otherwise, where "\" is an
        // ordinary character, the whole text would pass as one name.
        QTest::newRow("deeper parents, back slashes") << "..\\..\\x.exe" << QVariant("x.exe");
        QTest::newRow("drive path") << "C:\\x.exe" << QVariant("x.exe");
        QTest::newRow("absolute POSIX path") << "/etc/x.exe" << QVariant("x.exe");
        QTest::newRow("both separators") << "a/b\\c.exe" << QVariant("c.exe");
        QTest::newRow("UNC path") << "\\\\host\\share\\x.exe" << QVariant("x.exe");
        QTest::newRow("empty") << "" << none();
        QTest::newRow("dot") << "." << none();
        QTest::newRow("dot dot") << ".." << none();
        // The test for "." and ".." has to come after the folders are cut off: "a/.." as a whole
        // is neither, but its last part is "..".
        QTest::newRow("dot dot after a folder") << "a/.." << none();
        QTest::newRow("dot after a back slash") << "a\\." << none();
        // Nothing follows the last separator, so the result is none; the folder name "updates" is
        // not used instead.
        QTest::newRow("ends in a separator") << "updates/" << none();
        QTest::newRow("ends in a back slash") << "C:\\" << none();
        // Only exactly one or two dots are special; three make an ordinary file name.
        QTest::newRow("three dots is a name") << "..." << QVariant("...");
    }

    void installerFileName() {
        QFETCH(QString, name);
        QTEST(optional(UpdateDownload::installerFileName(name)), "fileName");
    }

    // Holds the full texts for each language, so a change of wording in the translations has to be
    // made here too.
    void messages_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("corrupted");
        QTest::addColumn<QString>("unreachable");
        QTest::addColumn<QString>("http404");
        QTest::newRow("en") << "en"
                            << "the file was corrupted while downloading – please try again"
                            << "can't reach the update server – check your internet connection "
                               "and tap “Update” again"
                            << "download: HTTP 404";
        QTest::newRow("ru") << "ru"
                            << "файл повреждён при скачивании – попробуйте ещё раз"
                            << "нет связи с сервером обновлений – проверьте интернет и нажмите "
                               "«Обновить» ещё раз"
                            << "скачивание: HTTP 404";
    }

    void messages() {
        QFETCH(QString, locale);
        const AppLocalizations& s = AppLocalizations::forLocale(locale);
        QTEST(s.updateFileCorrupted(), "corrupted");
        QTEST(s.updateServerUnreachable(), "unreachable");
        // The status code is inserted into the translated text: 404 gives "download: HTTP 404" in
        // English.
        QTEST(s.updateDownloadHttp(404), "http404");
        // The texts not fixed above are translated too, not left in English.
        if (locale == QLatin1String("ru")) {
            QVERIFY(s.updateInstallerNotStarted() !=
                    AppLocalizations::forLocale(QStringLiteral("en")).updateInstallerNotStarted());
            QVERIFY(s.updateBadFileName() !=
                    AppLocalizations::forLocale(QStringLiteral("en")).updateBadFileName());
        }
    }
};

QTEST_GUILESS_MAIN(TestAppUpdateInfo)
#include "tst_app_update_info.moc"
