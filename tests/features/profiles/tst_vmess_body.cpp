// The one reading of vmess bodies that the profile reader and the outbound share: which texts
// are bodies, and what text each kind of member gives each of them.
#include "features/profiles/vmess_body.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Checks which vmess links VmessBody::fromLink() accepts and what text its result gives for a
// member. This helper turns raw JSON bytes into a link with standard, padded Base64, and both
// tables build most of their rows from it. The first test only asks whether a body was read, while
// the second reads member "m" from accepted bodies through find(), text() and scalarText() and
// compares the three answers.
QString link(const QByteArray& json) {
    return u"vmess://"_s + QString::fromLatin1(json.toBase64());
}

} // namespace

class TestVmessBody : public QObject {
    Q_OBJECT

private slots:
    void bodies_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("read");
        QTest::newRow("object") << link(R"({"add":"a.example"})") << true;
        // An object without members is still a body, unlike the last row, where nothing follows
        // the prefix.
        QTest::newRow("empty object") << link("{}") << true;
        QTest::newRow("URL-safe alphabet, no padding")
            << u"vmess://"_s + QString::fromLatin1(QByteArray(R"({"add":"a?>"})")
                                                       .toBase64(QByteArray::Base64UrlEncoding |
                                                                 QByteArray::OmitTrailingEquals))
            << true;
        QTest::newRow("byte-order mark before the object") << link("\xEF\xBB\xBF{}") << true;
        // The bytes here are valid JSON, but only an object at the top level counts as a body.
        QTest::newRow("list") << link(R"([{"add":"a"}])") << false;
        QTest::newRow("string") << link(R"("add")") << false;
        QTest::newRow("object then more") << link(R"({"add":"a"} x)") << false;
        // The byte 0xFF never occurs in UTF-8, so the body is refused as a whole and not read with
        // a replacement character.
        QTest::newRow("not UTF-8") << link("{\"add\":\"\xFF\"}") << false;
        QTest::newRow("not Base64") << u"vmess://{\"add\":\"a\"}"_s << false;
        // The prefix takes 8 characters, so position 12 is after the first four Base64 digits.
        QTest::newRow("whitespace inside the Base64")
            << link(R"({"add":"a.example"})").insert(12, u' ') << false;
        QTest::newRow("nothing after the prefix") << u"vmess://"_s << false;
    }

    void bodies() {
        QFETCH(QString, link);
        QFETCH(bool, read);
        QCOMPARE(VmessBody::fromLink(link).has_value(), read);
    }

    void members_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("text");   // find, when present
        QTest::addColumn<QString>("scalar"); // scalarText
        QTest::newRow("string") << R"({"m":"x y"})"_ba << true << u"x y"_s << u"x y"_s;
        // Present but empty: text() answers the same as for an absent member, and only find()
        // tells the two apart. A null QString compares equal to an empty one, so QString() serves
        // for both.
        QTest::newRow("empty string") << R"({"m":""})"_ba << true << QString() << QString();
        QTest::newRow("unsigned") << R"({"m":443})"_ba << true << u"443"_s << u"443"_s;
        QTest::newRow("negative") << R"({"m":-1})"_ba << true << u"-1"_s << u"-1"_s;
        QTest::newRow("true") << R"({"m":true})"_ba << true << u"true"_s << u"true"_s;
        QTest::newRow("null is absent") << R"({"m":null})"_ba << false << QString() << QString();
        QTest::newRow("absent") << R"({"n":"x"})"_ba << false << QString() << QString();
        // The profile reader has always taken a nested value's JSON text (ids keep it); the
        // outbound takes no list or object for an address or credential.
        QTest::newRow("object") << R"({"m":{"a":1}})"_ba << true << uR"({"a":1})"_s << QString();
        QTest::newRow("list") << R"({"m":[1,"b"]})"_ba << true << uR"([1,"b"])"_s << QString();
        QTest::newRow("written twice, last counts")
            << R"({"m":"first","m":"last"})"_ba << true << u"last"_s << u"last"_s;
        // Lookup stays at the top level, so "m" inside "o" is not found.
        QTest::newRow("nested member of the same name is not top-level")
            << R"({"o":{"m":"inner"}})"_ba << false << QString() << QString();
    }

    void members() {
        QFETCH(QByteArray, json);
        QFETCH(bool, present);
        QFETCH(QString, text);
        QFETCH(QString, scalar);
        const auto body = VmessBody::fromLink(link(json));
        // Ends the row here if the link was refused, since the lines below dereference the body.
        QVERIFY(body);
        const std::optional<QString> found = body->find("m");
        QCOMPARE(found.has_value(), present);
        // An absent member leaves the optional empty, and it must not be dereferenced then.
        if (present) {
            QCOMPARE(*found, text);
        }
        // text() has to agree with find(), with an empty text standing for an absent member.
        QCOMPARE(body->text("m"), present ? text : QString());
        QCOMPARE(body->scalarText("m"), scalar);
    }
};

QTEST_GUILESS_MAIN(TestVmessBody)
#include "tst_vmess_body.moc"
