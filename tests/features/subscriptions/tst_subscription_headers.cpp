// A provider's response headers read into subscription metadata, in the forms providers send.
#include "features/subscriptions/subscription_headers.h"

#include <QTest>

#include <ctime>

namespace {

// "Name: value" lines; the name is everything before the first colon, kept as written.
HttpHeaders headersFrom(const QStringList& lines) {
    HttpHeaders headers;
    for (const QString& line : lines) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        headers.append({line.left(colon), line.mid(colon + 1)});
    }
    return headers;
}

} // namespace

// A function ending in _data fills a table, and Qt Test then runs the function of the same name
// once per row. Most rows go through SubscriptionMeta::fromHeaders; two smaller tables call
// SubscriptionHeaders directly, for the expiry problem report and for the base64 decoder.
class TestSubscriptionHeaders : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this slot by its name, once, before any table is filled or test is run.
    void initTestCase() {
        // Expiry dates are local times; pin the zone so the expected texts hold anywhere.
        qputenv("TZ", "UTC");
        // Makes the C library read TZ again; without it a zone that was already loaded could stay
        // in use.
        tzset();
    }

    // Each row pairs header lines with a JSON object that holds just the keys the row is about. A
    // key given as null must be present and null in the result, while a key left out of the row is
    // not checked at all.
    void fromHeaders_data() {
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<QString>("expected"); // the metadata keys to check, as stored JSON

        // Titles, in order of precedence, and their encodings.
        QTest::newRow("plain title")
            << QStringList{"profile-title: Best VPN"} << R"({"title":"Best VPN"})";
        QTest::newRow("base64 marker, Cyrillic")
            << QStringList{"profile-title: base64:0JzQvtC5IFZQTg=="} << R"({"title":"Мой VPN"})";
        QTest::newRow("marker in any case, blanks after it")
            << QStringList{"profile-title: BASE64:  0JzQvtC5IFZQTg=="} << R"({"title":"Мой VPN"})";
        // The "_" stands for "/" of the usual alphabet: "TiA_" gives "N ?" and the final "Pg"
        // gives ">". The text has 18 characters, so the two "=" that would make it 20 are missing
        // and must not matter.
        QTest::newRow("URL-safe alphabet, no padding")
            << QStringList{"profile-title: base64:0JzQvtC5IFZQTiA_Pg"}
            << R"({"title":"Мой VPN ?>"})";
        QTest::newRow("title-b64 header")
            << QStringList{"profile-title-b64: 0JzQvtC5IFZQTg=="} << R"({"title":"Мой VPN"})";
        // The header itself has no marker, yet the expected title starts with one: a value that
        // can't be decoded comes out as if it had been sent as "base64:" plus the text.
        QTest::newRow("undecodable title-b64 keeps the marker")
            << QStringList{"profile-title-b64: !!not base64!!"}
            << R"({"title":"base64:!!not base64!!"})";
        // "//4=" is well-formed base64 for the bytes FF FE. These are not UTF-8, so the value is
        // kept as written, marker included.
        QTest::newRow("base64 of bytes that are not UTF-8")
            << QStringList{"profile-title: base64://4="} << R"({"title":"base64://4="})";
        // The decoder gives nothing for an empty text, so this counts as undecodable and the title
        // is the bare marker rather than empty.
        QTest::newRow("empty after the marker")
            << QStringList{"profile-title: base64:"} << R"({"title":"base64:"})";
        QTest::newRow("raw UTF-8 title")
            << QStringList{"profile-title: Мой VPN"} << R"({"title":"Мой VPN"})";
        QTest::newRow("RFC 2047 words are not decoded")
            << QStringList{"profile-title: =?UTF-8?B?0JzQvtC5?="}
            << R"({"title":"=?UTF-8?B?0JzQvtC5?="})";
        // The lines stand in the reverse order of precedence, so the row passes only if the choice
        // goes by name and not by position.
        QTest::newRow("profile-title before the others")
            << QStringList{"subscription-name: B", "profile-title-b64: Qw==", "profile-title: A"}
            << R"({"title":"A"})";
        QTest::newRow("title-b64 before subscription-name")
            << QStringList{"subscription-name: B", "profile-title-b64: Qw=="} << R"({"title":"C"})";
        // The value is empty once trimmed, so the search goes on to the next source instead of
        // stopping at a blank title.
        QTest::newRow("an empty title counts as none")
            << QStringList{"profile-title:   ", "subscription-name: B"} << R"({"title":"B"})";
        QTest::newRow("subscription-name with a marker")
            << QStringList{"subscription-name: base64:Qg=="} << R"({"title":"B"})";
        // Each Cyrillic letter is two encoded bytes, such as %D0%9C for "М", so the bytes must be
        // gathered first and read as UTF-8 afterwards.
        QTest::newRow("extended file name, percent-encoded UTF-8")
            << QStringList{"Content-Disposition: attachment; "
                           "filename*=UTF-8''%D0%9C%D0%BE%D0%B9%20%D1%81%D0%B5%D1%80%D0%B2%D0%B8%"
                           "D1%81"}
            << R"({"title":"Мой сервис"})";
        // The name ends at the semicolon, so "size=3" does not become part of the title.
        QTest::newRow("extended file name, lower-case charset")
            << QStringList{"content-disposition: attachment; filename*=utf-8''a%20b; size=3"}
            << R"({"title":"a b"})";
        QTest::newRow("plain quoted file name")
            << QStringList{"content-disposition: attachment; filename=\"my sub.txt\""}
            << R"({"title":"my sub.txt"})";
        // "ZZ" is not a pair of hex digits, which discards the whole extended name; no partly
        // decoded title is used.
        QTest::newRow("bad percent-encoding falls back to the plain name")
            << QStringList{"content-disposition: attachment; filename=\"plain\"; "
                           "filename*=UTF-8''%D0%ZZ"}
            << R"({"title":"plain"})";
        // %FF is valid percent-encoding, but the byte FF never occurs in UTF-8. The plain name is
        // found here although it comes after the extended one, the opposite order to the row
        // above.
        QTest::newRow("percent-encoding of bytes that are not UTF-8")
            << QStringList{"content-disposition: attachment; filename*=UTF-8''%FF; filename=x"}
            << R"({"title":"x"})";
        QTest::newRow("content-disposition without a file name")
            << QStringList{"content-disposition: inline"} << R"({"title":null})";
        QTest::newRow("file name only when no title header")
            << QStringList{"content-disposition: attachment; filename=f", "profile-title: T"}
            << R"({"title":"T"})";
        QTest::newRow("names in any case, with blanks")
            << QStringList{" Profile-Title :   Padded   "} << R"({"title":"Padded"})";
        // Names that differ only in case are the same header, so the second line replaces the
        // first.
        QTest::newRow("the later of two equal names wins")
            << QStringList{"profile-title: first", "PROFILE-TITLE: second"}
            << R"({"title":"second"})";

        // Traffic and expiry.
        QTest::newRow("full user info")
            << QStringList{"subscription-userinfo: upload=100; download=2000; total=107374182400; "
                           "expire=1772323200"}
            << R"({"uploadBytes":100,"downloadBytes":2000,"totalBytes":107374182400,"expiresAt":"2026-03-01T00:00:00.000"})";
        // Zero has two meanings: the upload and download counters keep it as a real 0, while a
        // zero total or expiry reads as null.
        QTest::newRow("all zero: no total, no expiry")
            << QStringList{"subscription-userinfo: upload=0; download=0; total=0; expire=0"}
            << R"({"uploadBytes":0,"downloadBytes":0,"totalBytes":null,"expiresAt":null})";
        // Without the header the counters are null, not 0, so "not told" stays distinct from
        // "nothing used".
        QTest::newRow("no user info")
            << QStringList{"profile-title: x"}
            << R"({"uploadBytes":null,"downloadBytes":null,"totalBytes":null,"expiresAt":null})";
        QTest::newRow("blanks, case and a trailing semicolon")
            << QStringList{"subscription-userinfo:  UPLOAD = 5 ;Download=6; "}
            << R"({"uploadBytes":5,"downloadBytes":6})";
        // Nothing here spoils the rest of the header: "abc", "5=6" and "1.5" are no whole numbers,
        // "total" alone has no value, a negative expiry is none, and "x" is unknown. The last
        // usable total, 7, is what remains.
        QTest::newRow("unusable pieces are skipped")
            << QStringList{"subscription-userinfo: upload=abc; download=5=6; total; expire=-5; "
                           "total=1.5; total=7; x=1"}
            << R"({"uploadBytes":null,"downloadBytes":null,"totalBytes":7,"expiresAt":null})";
        // A later zero also overrides: expire=0 removes the date set earlier, and total goes from
        // 5 to 9.
        QTest::newRow("the later piece wins")
            << QStringList{"subscription-userinfo: total=5; expire=1772323200; total=9; expire=0"}
            << R"({"totalBytes":9,"expiresAt":null})";
        // This is 2^63 - 1, the largest signed 64-bit value. It must come through exactly, which a
        // detour over double would not allow.
        QTest::newRow("64-bit counters")
            << QStringList{"subscription-userinfo: download=9223372036854775807"}
            << R"({"downloadBytes":9223372036854775807})";
        // One more than the row above no longer fits. The counter becomes null; it is neither
        // clamped nor wrapped to a negative number.
        QTest::newRow("beyond 64 bits is no number")
            << QStringList{"subscription-userinfo: download=9223372036854775808"}
            << R"({"downloadBytes":null})";
        // 8640000000000 seconds are 100,000,000 days of 86400 seconds after the epoch. The year is
        // written with all six digits and no sign.
        QTest::newRow("expiry at the last representable second")
            << QStringList{"subscription-userinfo: expire=8640000000000"}
            << R"({"expiresAt":"275760-09-13T00:00:00.000"})";
        // Only the expiry is lost; the upload counter in the same header is still read.
        QTest::newRow("expiry beyond any date is left out")
            << QStringList{"subscription-userinfo: expire=8640000000001; upload=1"}
            << R"({"expiresAt":null,"uploadBytes":1})";

        // Numbers and flags.
        QTest::newRow("update interval")
            << QStringList{"profile-update-interval: 12"} << R"({"updateIntervalHours":12})";
        QTest::newRow("interval 0 is none")
            << QStringList{"profile-update-interval: 0"} << R"({"updateIntervalHours":null})";
        QTest::newRow("negative interval is none")
            << QStringList{"profile-update-interval: -3"} << R"({"updateIntervalHours":null})";
        // A fraction is refused as a whole, not cut down to 1.
        QTest::newRow("fractional interval is none")
            << QStringList{"profile-update-interval: 1.5"} << R"({"updateIntervalHours":null})";
        QTest::newRow("routing-enable 0")
            << QStringList{"routing-enable: 0"} << R"({"routingEnabled":false})";
        QTest::newRow("routing-enable No")
            << QStringList{"routing-enable: No"} << R"({"routingEnabled":false})";
        // An unclear value leaves routing on; "0" and "No" above switch it off. For hide-url below
        // it is the other way round: an unclear value gives false.
        QTest::newRow("routing-enable maybe")
            << QStringList{"routing-enable: maybe"} << R"({"routingEnabled":true})";
        QTest::newRow("hide-url YES") << QStringList{"hide-url: YES"} << R"({"hideUrl":true})";
        QTest::newRow("hide-url maybe") << QStringList{"hide-url: maybe"} << R"({"hideUrl":false})";
        QTest::newRow("sort-order lower-cased")
            << QStringList{"sort-order: Ping"} << R"({"sortOrder":"ping"})";

        // Links and texts.
        QTest::newRow("web page, then homepage")
            << QStringList{"homepage: https://home", "profile-web-page-url: https://web"}
            << R"({"webPageUrl":"https://web"})";
        QTest::newRow("homepage alone")
            << QStringList{"homepage: https://home"} << R"({"webPageUrl":"https://home"})";
        // The base64 marker works in the announcement and the description too, as in titles. The
        // routing value is passed on as plain text.
        QTest::newRow("texts and links")
            << QStringList{"support-url: https://t.me/s",
                           "support-email: a@b",
                           "announce: base64:0KHQutC40LTQutCwIDUwJQ==",
                           "announce-url: https://news",
                           "profile-description: base64:Qg==",
                           "routing: profile-text",
                           "autorouting: https://auto"}
            << R"({"supportUrl":"https://t.me/s","supportEmail":"a@b","announce":"Скидка 50%","announceUrl":"https://news","description":"B","routing":"profile-text","autoroutingUrl":"https://auto"})";

        // The banner.
        QTest::newRow("banner text only")
            << QStringList{"banner-text: Sale"}
            << R"({"banner":{"text":"Sale","buttonText":null,"buttonUrl":null,"backgroundColor":null,"buttonColor":null}})";
        // A header sent with an empty value gives "", as for the button link here, whereas a
        // header not sent gives null, as in the row above. The two texts may carry the base64
        // marker.
        QTest::newRow("full banner; empty values are kept")
            << QStringList{"banner-text: base64:0KHQutC40LTQutCwIDUwJQ==",
                           "banner-button-text: base64:0JrRg9C/0LjRgtGM",
                           "banner-button-url: ", "banner-bg-color: #112233",
                           "banner-button-color: red"}
            << R"({"banner":{"text":"Скидка 50%","buttonText":"Купить","buttonUrl":"","backgroundColor":"#112233","buttonColor":"red"}})";
        // The text decides whether there is a banner: when it is blank, a colour sent along with
        // it is dropped too.
        QTest::newRow("empty banner text: no banner")
            << QStringList{"banner-text:  ", "banner-bg-color: red"} << R"({"banner":null})";

        // The per-application proxy hint.
        QTest::newRow("package list alone enables the hint")
            << QStringList{"per-app-proxy-list: com.a ,  com.b"}
            << R"({"perAppProxy":{"enabled":true,"mode":"include","packages":["com.a","com.b"]}})";
        // Commas, blanks and tabs all separate names, and the empty pieces between them are
        // dropped, so this list gives exactly three packages. The mode is matched in any case.
        QTest::newRow("runs of commas and blanks")
            << QStringList{"per-app-proxy-list: ,com.a,,\tcom.b com.c,",
                           "per-app-proxy-mode: EXCLUDE"}
            << R"({"perAppProxy":{"enabled":true,"mode":"exclude","packages":["com.a","com.b","com.c"]}})";
        // An explicit "false" outweighs the list, but the packages are still kept.
        QTest::newRow("switched off explicitly")
            << QStringList{"per-app-proxy-list: com.a", "per-app-proxy-enable: false"}
            << R"({"perAppProxy":{"enabled":false,"mode":"include","packages":["com.a"]}})";
        QTest::newRow("enable without a list")
            << QStringList{"per-app-proxy-enable: 1"}
            << R"({"perAppProxy":{"enabled":true,"mode":"include","packages":[]}})";
        // "on" is not taken as a yes, and an empty list does not enable the hint the way a filled
        // one does. There is still a hint object, only switched off.
        QTest::newRow("empty list, unclear enable")
            << QStringList{"per-app-proxy-list: ", "per-app-proxy-enable: on"}
            << R"({"perAppProxy":{"enabled":false,"mode":"include","packages":[]}})";
        QTest::newRow("mode alone is no hint")
            << QStringList{"per-app-proxy-mode: exclude"} << R"({"perAppProxy":null})";
    }

    void fromHeaders() {
        QFETCH(QStringList, headers);
        QFETCH(QString, expected);
        const Json actual = SubscriptionMeta::fromHeaders(headersFrom(headers)).toJson();
        const Json wanted = Json::parse(expected.toStdString());
        // Walks the wanted keys, not the actual ones, so metadata a row doesn't mention can't fail
        // it. A nested object such as the banner is compared whole, which is why those rows spell
        // out all its keys.
        for (auto it = wanted.begin(); it != wanted.end(); ++it) {
            // Must come before the lookup below: reading a key that isn't there from a const JSON
            // object is undefined.
            QVERIFY2(actual.contains(it.key()), it.key().c_str());
            QCOMPARE(QString::fromStdString(actual[it.key()].dump()),
                     QString::fromStdString(it.value().dump()));
        }
    }

    // Headers with unknown names must leave the metadata exactly as an empty header list does.
    void noHeadersGiveDefaults() {
        QCOMPARE(SubscriptionMeta::fromHeaders({}), SubscriptionMeta());
        QCOMPARE(
            SubscriptionMeta::fromHeaders(headersFrom({"content-type: text/plain", "x-other: 1"})),
            SubscriptionMeta());
    }

    // Complements the expiry rows above: there an unusable date just becomes null, here
    // readChecked must also say whether that was a problem.
    void unrepresentableExpiryIsAProblem_data() {
        QTest::addColumn<QString>("userInfo");
        QTest::addColumn<bool>("problem");
        QTest::newRow("last representable second") << "expire=8640000000000" << false;
        QTest::newRow("one second later") << "expire=8640000000001" << true;
        // The first value is out of range, but the verdict is on the one that counts in the end,
        // expire=1.
        QTest::newRow("overridden by a later piece") << "expire=99999999999999; expire=1" << false;
        QTest::newRow("negative is simply none") << "expire=-99999999999999" << false;
    }

    void unrepresentableExpiryIsAProblem() {
        QFETCH(QString, userInfo);
        QFETCH(bool, problem);
        const auto reading =
            SubscriptionHeaders::readChecked({{QStringLiteral("subscription-userinfo"), userInfo}});
        QCOMPARE(reading.problem.has_value(), problem);
        if (problem) {
            // The message only has to name the field, so its wording can change. The check on
            // problem keeps an empty optional from being dereferenced.
            QVERIFY(reading.problem->contains(QStringLiteral("expire")));
        }
    }

    void decodeBase64_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("decoded"); // null: not decodable
        QTest::newRow("padded") << "0JzQvtC5"
                                << "Мой";
        // Two characters carry one whole byte, so the missing "==" can be added without doubt.
        QTest::newRow("padding added") << "YQ"
                                       << "a";
        // With all blanks, the line break and the tab removed, "YWJj" is left.
        QTest::newRow("whitespace anywhere") << " Y W\nJj \t"
                                             << "abc";
        QTest::newRow("URL-safe characters") << "Pz8-"
                                             << "?\?>"; // "?\?" keeps it from reading as a trigraph
        // After "YWJj" a single character remains. It holds six bits, too few for a byte, so no
        // padding could complete it.
        QTest::newRow("one character too many") << "YWJjZ" << QString();
        // Each half would decode alone, but nothing may follow the padding.
        QTest::newRow("padding inside") << "YQ==YQ==" << QString();
        QTest::newRow("empty") << "  " << QString();
        // The foreign letter makes the whole text undecodable; it is not skipped as whitespace is.
        QTest::newRow("non-ASCII letters") << "0JzQvtC5Ж" << QString();
    }

    void decodeBase64() {
        QFETCH(QString, value);
        QFETCH(QString, decoded);
        const auto result = SubscriptionHeaders::decodeBase64(value);
        // Checks both directions: a null cell demands no result, any other cell demands one.
        // isNull is used because an empty text is not a null one.
        QCOMPARE(result.has_value(), !decoded.isNull());
        if (result) {
            QCOMPARE(*result, decoded);
        }
    }
};

QTEST_GUILESS_MAIN(TestSubscriptionHeaders)
#include "tst_subscription_headers.moc"
