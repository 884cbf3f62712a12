// Classifying pasted text and turning links and subscription bodies into profiles.
#include "features/keys/key_parser.h"
#include "features/profiles/profile_factory.h"
#include "profiles_test_support.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Makes KeyType usable as a column and in QFETCH. The macro specialises a Qt template, so it has
// to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(KeyType)

namespace {

// Standard alphabet with padding, the counterpart to b64Url, so that rows can feed both spellings
// to the same decoder.
QString b64(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

// Uses '-' and '_' in place of '+' and '/', and leaves off the trailing '='.
QString b64Url(const QByteArray& bytes) {
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Escapes reserved characters such as ':', '/', '?', '&' and '#', so a wrapped link's own query
// and fragment are not taken for parts of the wrapper.
QString encoded(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString vmess(const QByteArray& json) {
    return QStringLiteral("vmess://") + b64(json);
}

} // namespace

// KeyParser::parse only classifies pasted text and unwraps client links;
// ProfileFactory::fromAllKeys turns text into profiles, giving an empty list when nothing is
// usable. The slots share the store and the language set in initTestCase, so a slot that changes
// the language has to put English back.
class TestShareLinks : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;

private slots:
    void initTestCase() {
        // The directory is a member so that it lasts as long as the test object; QTemporaryDir
        // deletes it on destruction.
        ProfilesTest::openStoreIn(_dir);
        // Rows that expect "New profile" as the fallback name depend on English being selected.
        ProfilesTest::useLanguage(AppLanguage::en);
        // A missing Russian translation shows up as a warning.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    }

    void classify_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<KeyType>("type");
        QTest::addColumn<QString>("text");

        const QString vlessLink = QStringLiteral("vless://uuid@h.example:443?security=tls#n");
        QTest::newRow("link with blanks is trimmed")
            << QStringLiteral("  \t") + vlessLink + QStringLiteral(" \n") << KeyType::vless
            << vlessLink;
        // Share link schemes are matched with their case, unlike http and the client wrappers in
        // later rows.
        QTest::newRow("scheme in capitals is no link")
            << QStringLiteral("VLESS://uuid@h.example:443") << KeyType::unknown
            << QStringLiteral("VLESS://uuid@h.example:443");
        QTest::newRow("hysteria2") << QStringLiteral("hysteria2://p@h:1") << KeyType::hysteria2
                                   << QStringLiteral("hysteria2://p@h:1");
        // The two spellings stay apart only at this stage; profile ids use hysteria2 for both.
        QTest::newRow("hy2 keeps its own type")
            << QStringLiteral("hy2://p@h:1") << KeyType::hy2 << QStringLiteral("hy2://p@h:1");
        QTest::newRow("trojan") << QStringLiteral("trojan://p@h:1") << KeyType::trojan
                                << QStringLiteral("trojan://p@h:1");
        QTest::newRow("tuic") << QStringLiteral("tuic://u:p@h:1") << KeyType::tuic
                              << QStringLiteral("tuic://u:p@h:1");
        QTest::newRow("ss") << QStringLiteral("ss://abc") << KeyType::shadowsocks
                            << QStringLiteral("ss://abc");
        QTest::newRow("vmess") << QStringLiteral("vmess://abc") << KeyType::vmess
                               << QStringLiteral("vmess://abc");
        // The first link sets the type, but the text keeps both lines, so later lines are not lost
        // to the caller.
        QTest::newRow("several lines: the first link decides")
            << QStringLiteral("trojan://p@h:1\nhttps://example.com/sub") << KeyType::trojan
            << QStringLiteral("trojan://p@h:1\nhttps://example.com/sub");
        QTest::newRow("https url")
            << QStringLiteral("https://example.com/sub?token=1") << KeyType::subscription
            << QStringLiteral("https://example.com/sub?token=1");
        QTest::newRow("http scheme in capitals")
            << QStringLiteral("HTTP://example.com/s") << KeyType::subscription
            << QStringLiteral("HTTP://example.com/s");
        // A subscription has to be one URL on its own. A second line makes the text unknown,
        // whereas share links may come in several lines.
        QTest::newRow("https url and a second line")
            << QStringLiteral("https://example.com/a\nhttps://example.com/b") << KeyType::unknown
            << QStringLiteral("https://example.com/a\nhttps://example.com/b");
        // An http or https scheme is not enough: the URL must also name a host.
        QTest::newRow("https without host") << QStringLiteral("https:///path") << KeyType::unknown
                                            << QStringLiteral("https:///path");
        QTest::newRow("ftp url") << QStringLiteral("ftp://example.com/a") << KeyType::unknown
                                 << QStringLiteral("ftp://example.com/a");
        QTest::newRow("blank text") << QStringLiteral(" \n ") << KeyType::unknown << QString();
        // The result carries the decoded inner address, not the wrapper, and its type comes from
        // that inner text.
        QTest::newRow("happ add/ with an encoded subscription")
            << QStringLiteral("happ://add/") +
                   encoded(QStringLiteral("https://example.com/sub?x=1"))
            << KeyType::subscription << QStringLiteral("https://example.com/sub?x=1");
        QTest::newRow("hiddify import/ with an encoded link")
            << QStringLiteral("hiddify://import/") + encoded(vlessLink) << KeyType::vless
            << vlessLink;
        QTest::newRow("sing-box install-config/")
            << QStringLiteral("sing-box://install-config/") +
                   encoded(QStringLiteral("https://example.com/c"))
            << KeyType::subscription << QStringLiteral("https://example.com/c");
        // This form carries the target in the url parameter instead of the path, and it is
        // percent-decoded in the same way.
        QTest::newRow("v2rayng url parameter")
            << QStringLiteral("v2rayng://install-sub?url=") +
                   encoded(QStringLiteral("https://example.com/s"))
            << KeyType::subscription << QStringLiteral("https://example.com/s");
        QTest::newRow("client scheme compared in lower case")
            << QStringLiteral("HAPP://x?url=") + encoded(vlessLink) << KeyType::vless << vlessLink;
        // The inner link is encoded twice, once per wrapper, and each unwrapping removes one layer
        // of encoding.
        QTest::newRow("nested wrappers unwrap in turn")
            << QStringLiteral("happ://add/") +
                   encoded(QStringLiteral("incy://import/") + encoded(vlessLink))
            << KeyType::vless << vlessLink;
        // An empty url parameter counts as absent. What follows import/ is then taken whole, so
        // "?url=" stays at the end of the resulting text.
        QTest::newRow("empty url parameter falls to the path form")
            << QStringLiteral("streisand://import/") + encoded(vlessLink) + QStringLiteral("?url=")
            << KeyType::vless << vlessLink + QStringLiteral("?url=");
        // With no target to extract, the text comes back unchanged and the type is unknown.
        QTest::newRow("client link wrapping nothing")
            << QStringLiteral("happ://open") << KeyType::unknown << QStringLiteral("happ://open");
        QTest::newRow("unknown scheme is not unwrapped")
            << QStringLiteral("other://add/") + encoded(vlessLink) << KeyType::unknown
            << QStringLiteral("other://add/") + encoded(vlessLink);
    }

    void classify() {
        QFETCH(QString, input);
        QFETCH(KeyType, type);
        QFETCH(QString, text);
        const ParsedKey key = KeyParser::parse(input);
        // Comparing the names instead of the enum values makes a failure print readable types.
        QCOMPARE(keyTypeName(key.type), keyTypeName(type));
        QCOMPARE(key.text, text);
    }

    // A crafted text of thousands of nested wrappers is not followed to the end.
    void deepWrappersStop() {
        QString text = QStringLiteral("vless://u@h:1");
        // The layers are added unencoded: each costs 11 characters, about 22,000 in total.
        // Encoding them would turn each '%' of the layer below into "%25" and swell the text with
        // each round.
        for (int i = 0; i < 2000; ++i) {
            text = QStringLiteral("happ://add/") + text;
        }
        // The innermost text is a vless link, so following the wrappers to the end would give
        // vless; unknown shows that unwrapping stopped before it.
        QCOMPARE(KeyParser::parse(text).type, KeyType::unknown);
    }

    void profileFromLink_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        // Null and empty differ here: null demands that the profile has no user id at all.
        QTest::addColumn<QString>("userId"); // null for none
        QTest::addColumn<QString>("name");

        QTest::newRow("vless without user part")
            << QStringLiteral("vless://1.2.3.4:443?type=tcp&security=reality")
            << QStringLiteral("k-vless-1-2-3-4-443--security-reality-type-tcp")
            << QStringLiteral("1.2.3.4") << 443 << QString() << QStringLiteral("New profile");
        QTest::newRow("vless host lower-cased, name decoded")
            << QStringLiteral("vless://0a1b-2c@Example.COM:8443?security=tls&sni=x.com#Name%20One")
            << QStringLiteral("k-vless-example-com-8443-0a1b-2c-security-tls-sni-x-com")
            << QStringLiteral("example.com") << 8443 << QStringLiteral("0a1b-2c")
            << QStringLiteral("Name One");
        // The user part is not percent-decoded. In the id only the '%' is replaced, giving p-40ss,
        // and the last dash precedes an empty parameter list.
        QTest::newRow("trojan password kept as written")
            << QStringLiteral("trojan://p%40ss@h.example:443#t")
            << QStringLiteral("k-trojan-h-example-443-p-40ss-") << QStringLiteral("h.example")
            << 443 << QStringLiteral("p%40ss") << QStringLiteral("t");
        QTest::newRow("tuic user and password")
            << QStringLiteral("tuic://uuid:pw@t.example:443?congestion_control=bbr")
            << QStringLiteral("k-tuic-t-example-443-uuid-pw-congestion_control-bbr")
            << QStringLiteral("t.example") << 443 << QStringLiteral("uuid:pw")
            << QStringLiteral("New profile");
        // The brackets go and the address is lower-cased; "::" becomes two dashes in the id. The
        // protocol part reads hysteria2 although the link says hy2.
        QTest::newRow("hy2 with an IPv6 literal")
            << QStringLiteral("hy2://pw@[2001:DB8::1]:443?sni=a#v6")
            << QStringLiteral("k-hysteria2-2001-db8--1-443-pw-sni-a")
            << QStringLiteral("2001:db8::1") << 443 << QStringLiteral("pw") << QStringLiteral("v6");
        // Sorting applies to keys, not to values: b is written once, followed by 2 and 3 in the
        // order of the link.
        QTest::newRow("repeated parameter keeps its values in order")
            << QStringLiteral("vless://u@h.com:1?b=2&a=1&b=3")
            << QStringLiteral("k-vless-h-com-1-u-a-1-b-2-3") << QStringLiteral("h.com") << 1
            << QStringLiteral("u") << QStringLiteral("New profile");
        // Keys and values are both decoded first: %41=%7a becomes A=z, and the path becomes
        // /ws?ed=2048, whose '/', '?' and '=' then turn into dashes.
        QTest::newRow("query values decoded before the id")
            << QStringLiteral("vless://u@h.com:1?path=%2Fws%3Fed%3D2048&%41=%7a")
            << QStringLiteral("k-vless-h-com-1-u-A-z-path--ws-ed-2048") << QStringLiteral("h.com")
            << 1 << QStringLiteral("u") << QStringLiteral("New profile");
        // The two bytes %C3%A9 decode to one character, so x=é ends in two dashes, one for '=' and
        // one for the letter. The name keeps its flag, as cleaning it up is left to displaying.
        QTest::newRow("flag emoji name, non-ASCII in the id")
            << QStringLiteral("trojan://p@h.de:443?x=%C3%A9#%F0%9F%87%A9%F0%9F%87%AA%20Berlin")
            << QStringLiteral("k-trojan-h-de-443-p-x--") << QStringLiteral("h.de") << 443
            << QStringLiteral("p") << QStringLiteral("🇩🇪 Berlin");
        // The JSON fields are mapped to link parameters: tls becomes security, and a missing net
        // gives type tcp. The JSON id appears twice in the profile id, as the user and as the
        // parameter id, while v, aid and ps stay out of it.
        QTest::newRow("vmess with a numeric port, no network")
            << vmess(
                   R"({"v":"2","ps":"VM 1","add":"vm.example.com","port":443,"id":"uuid-1","aid":"0","path":"/p","tls":"tls","sni":"s.example"})")
            << QStringLiteral("k-vmess-vm-example-com-443-uuid-1-id-uuid-1-path--p-security-tls-"
                              "sni-s-example-type-tcp")
            << QStringLiteral("vm.example.com") << 443 << QStringLiteral("uuid-1")
            << QStringLiteral("VM 1");
        // The port may be a JSON string as well as a number. An empty tls gives security none, and
        // an empty ps counts as no name.
        QTest::newRow("vmess with a text port, ws, no tls")
            << vmess(R"({"add":"1.1.1.1","port":"8080","id":"u","net":"ws","tls":"","ps":""})")
            << QStringLiteral("k-vmess-1-1-1-1-8080-u-id-u-security-none-type-ws")
            << QStringLiteral("1.1.1.1") << 8080 << QStringLiteral("u")
            << QStringLiteral("New profile");
        // A null net lets type step in, and a missing add lets host do so. An empty add does not
        // fall back; see the unusable links.
        QTest::newRow("vmess type when net is null, host when add is missing")
            << vmess(R"({"host":"alt.example","port":"1","id":"u","net":null,"type":"grpc"})")
            << QStringLiteral("k-vmess-alt-example-1-u-id-u-security-none-type-grpc")
            << QStringLiteral("alt.example") << 1 << QStringLiteral("u")
            << QStringLiteral("New profile");
        // The characters in ps encode to '+' in the standard alphabet, so this link really
        // contains '-'. The JSON is 41 bytes long, which would need one '=' that is left off here.
        // Without an id field the user id is absent.
        QTest::newRow("vmess in URL-safe Base64 without padding")
            << QStringLiteral("vmess://") + b64Url(R"({"add":"h.example","port":2,"ps":"~~~?>"})")
            << QStringLiteral("k-vmess-h-example-2--security-none-type-tcp")
            << QStringLiteral("h.example") << 2 << QString() << QStringLiteral("~~~?>");
        // In the legacy form the Base64 covers method, password, host and port together. The
        // method serves as user id and as the method parameter; the password enters neither the
        // user id nor the profile id.
        QTest::newRow("ss legacy form")
            << QStringLiteral("ss://") + b64("aes-256-gcm:secret@5.6.7.8:8388") +
                   QStringLiteral("#My%20Server")
            << QStringLiteral("k-shadowsocks-5-6-7-8-8388-aes-256-gcm-method-aes-256-gcm")
            << QStringLiteral("5.6.7.8") << 8388 << QStringLiteral("aes-256-gcm")
            << QStringLiteral("My Server");
        // Only method and password are encoded here, yet the id must equal that of the legacy row,
        // so both spellings of a server count as one profile.
        QTest::newRow("ss standard form, Base64 user info: same id")
            << QStringLiteral("ss://") + b64Url("aes-256-gcm:secret") +
                   QStringLiteral("@5.6.7.8:8388#Other")
            << QStringLiteral("k-shadowsocks-5-6-7-8-8388-aes-256-gcm-method-aes-256-gcm")
            << QStringLiteral("5.6.7.8") << 8388 << QStringLiteral("aes-256-gcm")
            << QStringLiteral("Other");
        // User info that is not Base64 is read as it stands. The slash and the query after the
        // port are discarded, so plugin leaves no trace in the id.
        QTest::newRow("ss standard form, plain user info, query dropped")
            << QStringLiteral("ss://chacha20-ietf-poly1305:pw@H.example:8388/?plugin=x")
            << QStringLiteral("k-shadowsocks-h-example-8388-chacha20-ietf-poly1305-method-chacha20-"
                              "ietf-poly1305")
            << QStringLiteral("h.example") << 8388 << QStringLiteral("chacha20-ietf-poly1305")
            << QStringLiteral("New profile");
        // Decoded text without a colon is taken as the password, which leaves no method. The id
        // ends in two dashes because user and parameters are both empty.
        QTest::newRow("ss without a method: the password")
            << QStringLiteral("ss://") + b64Url("nocolon") + QStringLiteral("@h.example:1")
            << QStringLiteral("k-shadowsocks-h-example-1--") << QStringLiteral("h.example") << 1
            << QString() << QStringLiteral("New profile");
    }

    void profileFromLink() {
        QFETCH(QString, link);
        QFETCH(QString, id);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, userId);
        QFETCH(QString, name);
        const QList<Profile> profiles = ProfileFactory::fromAllKeys(link);
        // A failed QCOMPARE returns from the slot, so first() below is not reached with an empty
        // list.
        QCOMPARE(profiles.size(), 1);
        const Profile& profile = profiles.first();
        QCOMPARE(profile.id(), id);
        QCOMPARE(profile.host(), host);
        QCOMPARE(profile.port(), port);
        // Checked apart from the value because value_or would make a missing user id look the same
        // as an empty one.
        QCOMPARE(profile.userId().has_value(), !userId.isNull());
        QCOMPARE(profile.userId().value_or(QString()), userId);
        QCOMPARE(profile.name(), name);
        QCOMPARE(profile.serverName(), std::optional<QString>(name));
        // The link is kept exactly as given, with its original case, parameter order and name.
        QCOMPARE(profile.rawKey(), link);
        // Holds even for the rows whose id says security-none: the flag does not follow the link's
        // security setting.
        QVERIFY(profile.tlsEnabled());
        // No Origin was passed, so the profile belongs to no subscription.
        QVERIFY(profile.isStandalone());
    }

    void unusableLink_data() {
        QTest::addColumn<QString>("link");
        // A port is required; no default such as 443 is filled in.
        QTest::newRow("hy2 without port") << QStringLiteral("hy2://pw@h.example");
        QTest::newRow("hy2 with a port range") << QStringLiteral("hy2://pw@h.example:20000-30000");
        // Together with the next row this marks the accepted port range as 1 to 65535.
        QTest::newRow("port 0") << QStringLiteral("vless://u@h.example:0");
        QTest::newRow("port above 65535") << QStringLiteral("vless://u@h.example:70000");
        QTest::newRow("empty host") << QStringLiteral("trojan://p@:443");
        QTest::newRow("host with a blank") << QStringLiteral("trojan://p@a b:443");
        QTest::newRow("vmess not JSON") << vmess("not json");
        // Valid JSON is not enough, the top level has to be an object.
        QTest::newRow("vmess JSON array") << vmess("[1]");
        QTest::newRow("vmess without host") << vmess(R"({"port":1})");
        // Only a missing add lets host step in. An empty one makes the link unusable, even with a
        // host present.
        QTest::newRow("vmess with an empty add") << vmess(R"({"add":"","host":"h","port":1})");
        // A port given as text must consist of digits; it is not cut off at the dot to give 44.
        QTest::newRow("vmess port not digits") << vmess(R"({"add":"h","port":"44.3"})");
        QTest::newRow("vmess not Base64") << QStringLiteral("vmess://@@@@");
        // Blanks inside the Base64 of a link are refused, although a whole subscription body may
        // be broken into lines.
        QTest::newRow("vmess Base64 with inner blank")
            << QStringLiteral("vmess://eyJh ZGQiOiJoIiwicG9ydCI6MX0=");
        QTest::newRow("ss legacy without port")
            << QStringLiteral("ss://") + b64("aes:pw@h.example");
        QTest::newRow("ss nothing readable") << QStringLiteral("ss://%%%");
    }

    void unusableLink() {
        QFETCH(QString, link);
        // Bad input is reported by an empty list, with no placeholder profile.
        QCOMPARE(ProfileFactory::fromAllKeys(link).size(), 0);
    }

    void sameLinkSameId_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        // Parameters are sorted before they enter the id, and the name after '#' does not enter
        // it, so a renamed or reordered link is still the same profile.
        QTest::newRow("query order and name")
            << QStringLiteral("vless://u@h.example:443?type=ws&path=%2F&security=tls#A")
            << QStringLiteral("vless://u@h.example:443?security=tls&type=ws&path=%2F#B");
        QTest::newRow("hy2 and hysteria2") << QStringLiteral("hy2://p@h.example:443?sni=s")
                                           << QStringLiteral("hysteria2://p@h.example:443?sni=s");
        QTest::newRow("host case") << QStringLiteral("trojan://p@H.Example:443")
                                   << QStringLiteral("trojan://p@h.example:443");
    }

    void sameLinkSameId() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        const auto a = ProfileFactory::fromAllKeys(first);
        const auto b = ProfileFactory::fromAllKeys(second);
        QCOMPARE(a.size(), 1);
        QCOMPARE(b.size(), 1);
        QCOMPARE(a.first().id(), b.first().id());
    }

    // Each later link differs from the first in a single part: port, user, protocol or query.
    // Together they show that each of these parts enters the id.
    void differentLinksDifferentIds() {
        const auto profiles = ProfileFactory::fromAllKeys(QStringLiteral(
            "vless://u@h.example:443\nvless://u@h.example:444\nvless://v@h.example:443\n"
            "trojan://u@h.example:443\nvless://u@h.example:443?a=1"));
        QCOMPARE(profiles.size(), 5);
        QSet<QString> ids;
        for (const Profile& profile : profiles) {
            ids.insert(profile.id());
        }
        // The set drops duplicates, so a size of 5 means that no two ids collided.
        QCOMPARE(ids.size(), 5);
    }

    void subscriptionOriginPassedThrough() {
        // A fixed UTC time keeps the comparison independent of the machine's time zone.
        const QDateTime expires(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC);
        const ProfileFactory::Origin origin{expires, QStringLiteral("https://example.com/s"),
                                            QStringLiteral("s1a47e90b3")};
        const auto profiles =
            ProfileFactory::fromAllKeys(QStringLiteral("vless://u@h.example:1"), origin);
        QCOMPARE(profiles.size(), 1);
        // The subscription id takes the place of the leading "k", so the same link gets different
        // ids when pasted alone and when it comes from a subscription.
        QCOMPARE(profiles[0].id(), QStringLiteral("s1a47e90b3-vless-h-example-1-u-"));
        QCOMPARE(profiles[0].expiresAt(), std::optional<QDateTime>(expires));
        QCOMPARE(profiles[0].subscriptionUrl(), origin.subscriptionUrl);
        QCOMPARE(profiles[0].subscriptionId(), origin.subscriptionId);
        QVERIFY(!profiles[0].isStandalone());
    }

    void bodies_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("names");

        const QString three =
            QStringLiteral("vless://u@a.example:1#one\r\ntrojan://p@b.example:2#two\r\n"
                           "ss://m:p@c.example:3#three\r\n");
        QTest::newRow("three links and CRLF")
            << three << QStringList{u"one"_s, u"two"_s, u"three"_s};
        QTest::newRow("junk lines and indented links skipped or trimmed")
            << QStringLiteral("# comment\n  vless://u@a.example:1#one  \nnot a link "
                              "vless://u@b:1\n\nvless://bad\n")
            << QStringList{u"one"_s};
        QString wrapped = b64Url(three.toUtf8());
        // The step is 77 because each inserted break shifts the rest by one, which keeps lines at
        // 76 characters. The 83 bytes of text encode to 111 characters, so one break is inserted,
        // leaving lines of 76 and 35.
        for (qsizetype at = 76; at < wrapped.size(); at += 77) {
            wrapped.insert(at, QLatin1Char('\n'));
        }
        QTest::newRow("URL-safe Base64 body with line breaks")
            << wrapped << QStringList{u"one"_s, u"two"_s, u"three"_s};
        QTest::newRow("padded Base64 body")
            << b64(three.toUtf8()) << QStringList{u"one"_s, u"two"_s, u"three"_s};
        QTest::newRow("Base64 of text without links")
            << b64("just some text, nothing else") << QStringList{};
        // The length 16 covers 14 characters of link and the two bad bytes. The start reads like a
        // usable link, but bytes that are not UTF-8 rule out the whole body.
        QTest::newRow("Base64 of bytes that are not UTF-8")
            << b64(QByteArray("vless://u@a:1#\xff\xfe", 16)) << QStringList{};
        QTest::newRow("plain text") << QStringLiteral("hello world") << QStringList{};
    }

    void bodies() {
        QFETCH(QString, body);
        QFETCH(QStringList, names);
        // Names are gathered in the order returned, so the comparison also checks that profiles
        // keep the order of their lines.
        QStringList got;
        for (const Profile& profile : ProfileFactory::fromAllKeys(body)) {
            got << profile.name();
        }
        QCOMPARE(got, names);
    }

    void flexibleBase64_data() {
        QTest::addColumn<QString>("input");
        // A null text stands for a failed decoding, which is distinct from decoding to an empty
        // text.
        QTest::addColumn<QString>("decoded"); // null: fails
        QTest::newRow("no padding, 2 left") << QStringLiteral("QQ") << QStringLiteral("A");
        // Padding may be left off, partial or complete: two characters carry 12 bits, enough for
        // the one byte "A".
        QTest::newRow("partial padding") << QStringLiteral("QQ=") << QStringLiteral("A");
        QTest::newRow("full padding") << QStringLiteral("QQ==") << QStringLiteral("A");
        QTest::newRow("no padding, 3 left") << QStringLiteral("QUI") << QStringLiteral("AB");
        QTest::newRow("trimmed") << QStringLiteral(" QUJD\n") << QStringLiteral("ABC");
        // The input holds both '-' and '_', the two characters in which the URL-safe alphabet
        // differs from the standard one.
        QTest::newRow("URL-safe alphabet")
            << QStringLiteral("fn5-Pz8_") << QStringLiteral("~~~???");
        // After the full group QUJD one character remains. It carries 6 bits, too few for a byte,
        // so the whole input fails instead of losing its tail.
        QTest::newRow("one character left over") << QStringLiteral("QUJDQ") << QString();
        QTest::newRow("too much padding") << QStringLiteral("QQ===") << QString();
        QTest::newRow("padding inside") << QStringLiteral("QQ==QQ==") << QString();
        // Trimming leaves nothing, and that counts as a failure, not as an empty result.
        QTest::newRow("empty") << QStringLiteral("  ") << QString();
        QTest::newRow("inner blank") << QStringLiteral("QU JD") << QString();
        // This decodes to the bytes FF EF, and FF cannot occur in UTF-8.
        QTest::newRow("not UTF-8") << QStringLiteral("_-8") << QString();
    }

    void flexibleBase64() {
        QFETCH(QString, input);
        QFETCH(QString, decoded);
        const auto result = ProfileFactory::decodeFlexible(input);
        QCOMPARE(result.has_value(), !decoded.isNull());
        // Dereferencing an empty optional is undefined, so the value is compared only when there
        // is one.
        if (result) {
            QCOMPARE(*result, decoded);
        }
    }

    void fallbackNameFollowsLanguage() {
        const QString link = QStringLiteral("vless://u@h.example:1");
        ProfilesTest::useLanguage(AppLanguage::ru);
        const auto ru = ProfileFactory::fromAllKeys(link);
        // English comes back before the first comparison, since a failed QCOMPARE leaves the slot
        // at once and would otherwise leave Russian selected for later slots.
        ProfilesTest::useLanguage(AppLanguage::en);
        const auto en = ProfileFactory::fromAllKeys(link);
        // The fallback name is fixed when the profile is made: the Russian one stays although
        // English is active by now. value(0) gives a default profile for an empty list, so a
        // failure shows as a mismatch instead of an invalid access.
        QCOMPARE(ru.value(0).name(), QStringLiteral("Новый профиль"));
        QCOMPARE(en.value(0).name(), QStringLiteral("New profile"));
        // The name is not part of the id, so changing the language does not turn a link into
        // another profile.
        QCOMPARE(ru.value(0).id(), en.value(0).id());
    }
};

// Starts the slots with a core application only, so no display is needed. The .moc include below
// it is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestShareLinks)
#include "tst_share_links.moc"
