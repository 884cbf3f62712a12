// Routing profiles from subscription headers: every header form gives the same profile, the
// lenient readings of the profile object, and which malformed headers give nothing or fail.
#include "features/routing/routing_profile.h"
#include "utils/errors.h"

#include <QTest>
#include <QUrl>

// Declared ahead of the JSON tables: moc cannot read raw string literals.
class TestRoutingProfile : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before the other slots and skips them all if it fails. Each slot ending in
    // _data fills the table for the slot of the same name without that ending, so the two must be
    // renamed together.
    void initTestCase();
    void everyHeaderFormGivesTheSameProfile_data();
    void everyHeaderFormGivesTheSameProfile();
    void sampleReadsAsWritten();
    void headersThatGiveNothing_data();
    void headersThatGiveNothing();
    void malformedLinkEscapesFail_data();
    void malformedLinkEscapesFail();
    void lenientReadings_data();
    void lenientReadings();
};

// Lets a test table column hold an optional, so that a header that was not sent and one that is
// empty can be separate rows.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Every field of a profile as JSON, so that a row can state the fields it is about and a
// failure shows the whole value.
Json describe(const RoutingProfile& p) {
    auto list = [](const QStringList& items) {
        // Starts as an array because a default Json is null, and an empty list has to be written
        // as [] to match the tables.
        Json out = Json::array();
        for (const QString& item : items) {
            out.push_back(item);
        }
        return out;
    };
    // The return type is spelt out because the two return statements give different types. No
    // server becomes null, and a server without a domain keeps the key with a null value.
    auto dns = [](const std::optional<RoutingDns>& d) -> Json {
        if (!d) {
            return nullptr;
        }
        return Json{{"ip", d->ip()}, {"domain", d->domain() ? Json(*d->domain()) : Json()}};
    };
    // Hosts are written as a list of pairs, so a comparison also covers their order.
    Json hosts = Json::array();
    for (const auto& [host, address] : p.hosts()) {
        hosts.push_back(Json::array({host, address}));
    }
    Json out;
    out["name"] = p.name();
    out["lastUpdated"] = p.lastUpdated() ? Json(p.lastUpdated()->toSecsSinceEpoch()) : Json();
    out["globalProxy"] = p.globalProxy();
    out["directSites"] = list(p.directSites());
    out["directIp"] = list(p.directIp());
    out["proxySites"] = list(p.proxySites());
    out["proxyIp"] = list(p.proxyIp());
    out["blockSites"] = list(p.blockSites());
    out["blockIp"] = list(p.blockIp());
    out["routeOrder"] = list(p.routeOrder());
    out["domainStrategy"] = p.domainStrategy();
    out["resolvesForIpRules"] = p.resolvesForIpRules();
    out["remoteDns"] = dns(p.remoteDns());
    out["domesticDns"] = dns(p.domesticDns());
    out["hosts"] = hosts;
    return out;
}

// A provider's profile with text that gives "+" and "/" in standard Base64, Cyrillic and a
// DoH server, so the alphabets and the UTF-8 step all matter.
const QByteArray sample =
    R"({"Name":"Мой провайдер >>>~","LastUpdated":"1735689600",)"
    R"("GlobalProxy":"false","DirectSites":["geosite:category-ru","domain:ya.ru"],)"
    R"("DirectIp":"geoip:ru\n10.0.0.0/8","ProxySites":["domain:x.com"],)"
    R"("BlockSites":["geosite:category-ads"],"RouteOrder":"direct-proxy-block",)"
    R"("DomainStrategy":"IPIfNonMatch","RemoteDNSType":"DoH",)"
    R"("RemoteDNSDomain":"https://dns.example/dns-query","RemoteDNSIP":"9.9.9.9",)"
    R"("DomesticDNSType":"UDP","DomesticDNSIP":"77.88.8.8",)"
    R"("DnsHosts":{"dns.example":["9.9.9.9","9.9.9.10"]}})";

QString standardBase64() {
    return QString::fromLatin1(sample.toBase64());
}

// Swaps "+" and "/" for "-" and "_" and drops the "=" at the end. The bytes of ">>~" in the
// sample, for example, are "Pj5+" in standard Base64 and "Pj5-" here.
QString urlSafeBase64() {
    return QString::fromLatin1(
        sample.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Escapes "+", "/" and "=" as well, so Base64 text goes into a link as "%2B", "%2F" and "%3D".
QString percentEncoded(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

void TestRoutingProfile::initTestCase() {
    // The sample must exercise both alphabets, or the rows below prove less than they say.
    QVERIFY(standardBase64().contains(QLatin1Char('+')) ||
            standardBase64().contains(QLatin1Char('/')));
    // Without padding at the end of the sample, the row that omits it would test nothing. An edit
    // that makes the sample's length a multiple of three fails here.
    QVERIFY(standardBase64().endsWith(QLatin1Char('=')));
}

void TestRoutingProfile::everyHeaderFormGivesTheSameProfile_data() {
    QTest::addColumn<QString>("header");
    const QString json = QString::fromUtf8(sample);
    const QString b64 = standardBase64();
    QString broken = b64;
    // The step counts the three inserted characters too: the first line has 60 digits and the next
    // break goes in at 121, leaving 58 digits between breaks. The second break thus falls after
    // 118 digits, inside a group of four, so lines cannot be decoded one at a time. The size is
    // read again on each pass because the text grows.
    for (qsizetype i = 60; i < broken.size(); i += 61) {
        broken.insert(i, QStringLiteral("\r\n "));
    }
    QTest::newRow("bare JSON") << json;
    QTest::newRow("bare JSON with blanks around")
        << QStringLiteral("\n  ") + json + QStringLiteral(" \t");
    QTest::newRow("base64: prefix, standard alphabet") << QStringLiteral("base64:") + b64;
    QTest::newRow("BASE64: prefix, blanks after it") << QStringLiteral("BASE64:  ") + b64;
    // The prefix does not promise Base64: plain JSON after it is read as well.
    QTest::newRow("base64: prefix before JSON") << QStringLiteral("Base64:") + json;
    QTest::newRow("bare Base64, URL-safe, no padding") << urlSafeBase64();
    QTest::newRow("bare Base64 broken into lines") << broken;
    QTest::newRow("link, percent-encoded Base64")
        << QStringLiteral("someapp://routing/add/") + percentEncoded(b64);
    // The scheme may be any name, here with a dash, dot, digit and plus, and "onadd" works like
    // "add".
    QTest::newRow("link, scheme and path in upper case, onadd")
        << QStringLiteral("Some-App.2+x://ROUTING/OnAdd/") + percentEncoded(b64);
    // A "+" in the link has to stay a plus; read as a space, as in form data, it would spoil the
    // Base64.
    QTest::newRow("link, '+' of standard Base64 left unescaped")
        << QStringLiteral("x://routing/add/") + b64;
    QTest::newRow("link, percent-encoded JSON")
        << QStringLiteral("x://routing/add/") + percentEncoded(json);
    // Once the escapes are decoded, the content of a link may itself carry the prefix.
    QTest::newRow("link holding a base64: prefix")
        << QStringLiteral("x://routing/onadd/") + percentEncoded(QStringLiteral("base64:") + b64);
}

void TestRoutingProfile::everyHeaderFormGivesTheSameProfile() {
    QFETCH(QString, header);
    // The expected value comes from the plain object reader, so this test shows only that the
    // forms agree. The values themselves are pinned in sampleReadsAsWritten().
    const RoutingProfile expected = RoutingProfile::fromJson(Json::parse(sample));
    const std::optional<RoutingProfile> parsed = RoutingProfile::parseHeader(header);
    QVERIFY(parsed);
    // The text comparison comes first because its failure prints both profiles; the next line then
    // covers the equality operator.
    QCOMPARE(describe(*parsed).dump(), describe(expected).dump());
    QVERIFY(*parsed == expected);
}

void TestRoutingProfile::sampleReadsAsWritten() {
    // The keys stand in the order in which describe() writes them, so the dumped texts match even
    // if the Json type keeps insertion order. Notable readings are the DirectIp text split at its
    // line break into two entries, and only the first of two addresses kept for dns.example.
    const Json expected = Json::parse(
        R"({)"
        R"("name": "Мой провайдер >>>~", "lastUpdated": 1735689600, "globalProxy": false,)"
        R"("directSites": ["geosite:category-ru", "domain:ya.ru"],)"
        R"("directIp": ["geoip:ru", "10.0.0.0/8"], "proxySites": ["domain:x.com"], "proxyIp": [],)"
        R"("blockSites": ["geosite:category-ads"], "blockIp": [],)"
        R"("routeOrder": ["direct", "proxy", "block"], "domainStrategy": "IPIfNonMatch",)"
        R"("resolvesForIpRules": true,)"
        R"("remoteDns": {"ip": "9.9.9.9", "domain": "https://dns.example/dns-query"},)"
        R"("domesticDns": {"ip": "77.88.8.8", "domain": null},)"
        R"("hosts": [["dns.example", "9.9.9.9"]]})");
    QCOMPARE(describe(*RoutingProfile::parseHeader(QString::fromUtf8(sample))).dump(),
             expected.dump());
}

void TestRoutingProfile::headersThatGiveNothing_data() {
    QTest::addColumn<std::optional<QString>>("header");
    auto b64 = [](const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); };
    QTest::newRow("none") << std::optional<QString>();
    // The optional holds a value here, an empty text, unlike the row above, where it holds none.
    QTest::newRow("empty") << std::optional<QString>(QString());
    QTest::newRow("blank") << std::optional<QString>(QStringLiteral(" \n\t "));
    QTest::newRow("JSON list") << std::optional<QString>(QStringLiteral("[{\"Name\":\"x\"}]"));
    QTest::newRow("Base64 of a JSON list") << std::optional<QString>(b64("[1,2]"));
    QTest::newRow("Base64 of a JSON text") << std::optional<QString>(b64("\"{}\""));
    QTest::newRow("Base64 of text that is no JSON")
        << std::optional<QString>(b64("routing please"));
    QTest::newRow("Base64 of bytes that are not UTF-8")
        << std::optional<QString>(b64("{\"Name\":\"\xff\xfe\"}"));
    QTest::newRow("not Base64 at all") << std::optional<QString>(QStringLiteral("@@@@"));
    // Base64 of "{}" is "e30=", so this header is "e30=A", with a digit after the padding.
    QTest::newRow("Base64 one digit too long")
        << std::optional<QString>(b64("{}") + QLatin1Char('A'));
    // Each half alone is a valid "{}", but padding may stand only at the very end.
    QTest::newRow("padding inside") << std::optional<QString>(QStringLiteral("e30=e30="));
    // An object cut short gives nothing and does not throw, even though it starts like bare JSON.
    QTest::newRow("broken JSON object") << std::optional<QString>(QStringLiteral("{\"Name\":"));
    QTest::newRow("prefix alone") << std::optional<QString>(QStringLiteral("base64:"));
    QTest::newRow("link with a list inside")
        << std::optional<QString>(QStringLiteral("x://routing/add/%5B%5D"));
    // The content is a valid empty object, so it is the path alone that rules this link out.
    QTest::newRow("other link path")
        << std::optional<QString>(QStringLiteral("x://routing/remove/") + b64("{}"));
    // The same broken escape inside a routing link throws instead, as the next table shows.
    QTest::newRow("percent escape outside a link") << std::optional<QString>(QStringLiteral("%zz"));
}

void TestRoutingProfile::headersThatGiveNothing() {
    QFETCH(std::optional<QString>, header);
    // Calls for an empty result: an exception would fail the row too.
    QVERIFY(!RoutingProfile::parseHeader(header));
}

void TestRoutingProfile::malformedLinkEscapesFail_data() {
    QTest::addColumn<QString>("header");
    QTest::newRow("escape without digits") << QStringLiteral("x://routing/add/%zz");
    // "e30" alone would decode to "{}", so it is the cut escape after it that makes the link fail.
    QTest::newRow("one digit at the end") << QStringLiteral("x://routing/add/e30%3");
    QTest::newRow("percent at the end") << QStringLiteral("x://routing/add/e30%");
    // 0xC3 opens a two-byte sequence, but 0x28 cannot continue one.
    QTest::newRow("escaped bytes not UTF-8") << QStringLiteral("x://routing/add/%7B%C3%28%7D");
    // A complete "{}" comes first, yet the two bytes after it, the start of a three-byte sequence,
    // still make the whole link fail.
    QTest::newRow("cut multi-byte sequence") << QStringLiteral("x://routing/add/%7B%7D%E2%82");
}

void TestRoutingProfile::malformedLinkEscapesFail() {
    QFETCH(QString, header);
    // A link that is recognised but has broken escapes is reported as a Failure, while headers in
    // the table before are passed over quietly.
    QVERIFY_THROWS_EXCEPTION(Failure, RoutingProfile::parseHeader(header));
}

void TestRoutingProfile::lenientReadings_data() {
    QTest::addColumn<QByteArray>("object");
    QTest::addColumn<QByteArray>("expected"); // only the fields the row is about
    // The one row that states every field describe() writes, so a new field should be added here
    // as well.
    QTest::newRow("empty object gives the defaults")
        << QByteArray("{}")
        << QByteArray(
               R"({"name":"Routing","lastUpdated":null,"globalProxy":true,)"
               R"("directSites":[],"directIp":[],"proxySites":[],"proxyIp":[],"blockSites":[],)"
               R"("blockIp":[],"routeOrder":["block","proxy","direct"],"domainStrategy":"AsIs",)"
               R"("resolvesForIpRules":false,"remoteDns":null,"domesticDns":null,"hosts":[]})");
    // The missing word "block" is not filled in: a partial order stays partial.
    QTest::newRow("route order of two words, any case")
        << QByteArray(R"({"RouteOrder":"Direct, PROXY"})")
        << QByteArray(R"({"routeOrder":["direct","proxy"]})");
    // Dashes, commas, spaces and tabs all separate words, and several in a row count as one. "x"
    // is dropped, while the second "proxy" stays.
    QTest::newRow("route order keeps repeats, drops unknown words")
        << QByteArray(R"({"RouteOrder":"proxy--proxy,  x direct\tblock"})")
        << QByteArray(R"({"routeOrder":["proxy","proxy","direct","block"]})");
    // With no known word left, the order falls back to the default and is not empty.
    QTest::newRow("route order without a valid word")
        << QByteArray(R"({"RouteOrder":"first-second"})")
        << QByteArray(R"({"routeOrder":["block","proxy","direct"]})");
    // One text is split at commas and line breaks, and each piece is trimmed. Blank pieces and
    // those starting with "#" are dropped, which leaves three of them.
    QTest::newRow("list as one text of pieces")
        << QByteArray("{\"ProxySites\":\" a.com, b.com\\n\\n# comment\\r\\n ,c.com ,#x,\"}")
        << QByteArray(R"({"proxySites":["a.com","b.com","c.com"]})");
    // Numbers and booleans become text, so 5 gives "5", while null, objects, blanks and "#"
    // entries are dropped.
    QTest::newRow("list as JSON list of scalars")
        << QByteArray(R"({"BlockIp":["1.2.3.4"," 5.6.7.8 ","","#c",5,true,null,{}]})")
        << QByteArray(R"({"blockIp":["1.2.3.4","5.6.7.8","5","true"]})");
    QTest::newRow("list elements are not split")
        << QByteArray(R"({"DirectSites":["a.com,b.com"]})")
        << QByteArray(R"({"directSites":["a.com,b.com"]})");
    QTest::newRow("global proxy yes in any case")
        << QByteArray(R"({"GlobalProxy":"YeS"})") << QByteArray(R"({"globalProxy":true})");
    QTest::newRow("global proxy number 1")
        << QByteArray(R"({"GlobalProxy":1})") << QByteArray(R"({"globalProxy":true})");
    QTest::newRow("global proxy false text")
        << QByteArray(R"({"GlobalProxy":"false"})") << QByteArray(R"({"globalProxy":false})");
    QTest::newRow("global proxy boolean false")
        << QByteArray(R"({"GlobalProxy":false})") << QByteArray(R"({"globalProxy":false})");
    QTest::newRow("global proxy 0")
        << QByteArray(R"({"GlobalProxy":"0"})") << QByteArray(R"({"globalProxy":false})");
    QTest::newRow("DoH remote DNS, type in any case")
        << QByteArray(
               R"({"RemoteDNSType":"dOh","RemoteDNSDomain":"https://d/q","RemoteDNSIP":"1.0.0.1"})")
        << QByteArray(R"({"remoteDns":{"ip":"1.0.0.1","domain":"https://d/q"}})");
    // The address is what makes a server: a domain without one gives no server at all.
    QTest::newRow("DoH without an IP gives no remote DNS")
        << QByteArray(R"({"RemoteDNSType":"doh","RemoteDNSDomain":"https://d/q"})")
        << QByteArray(R"({"remoteDns":null})");
    QTest::newRow("domain kept only for DoH")
        << QByteArray(
               R"({"DomesticDNSType":"udp","DomesticDNSDomain":"d","DomesticDNSIP":"77.88.8.8"})")
        << QByteArray(R"({"domesticDns":{"ip":"77.88.8.8","domain":null}})");
    // An empty domain counts as missing, so the server is kept by its address alone.
    QTest::newRow("DoH with an empty domain")
        << QByteArray(R"({"RemoteDNSType":"doh","RemoteDNSDomain":"","RemoteDNSIP":"1.1.1.1"})")
        << QByteArray(R"({"remoteDns":{"ip":"1.1.1.1","domain":null}})");
    // Lower-case spelling works for the single values but not for "directsites" and "dnshosts",
    // which come out empty.
    QTest::newRow("scalar keys in lower case accepted, list keys not")
        << QByteArray(R"({"name":"low","globalproxy":"no","routeorder":"direct",)"
                      R"("domainstrategy":"IPOnDemand","remotednsip":"8.8.8.8","lastupdated":5,)"
                      R"("directsites":["a.com"],"dnshosts":{"a":"b"}})")
        << QByteArray(R"({"name":"low","globalProxy":false,"routeOrder":["direct"],)"
                      R"("domainStrategy":"IPOnDemand","resolvesForIpRules":true,)"
                      R"("remoteDns":{"ip":"8.8.8.8","domain":null},"lastUpdated":5,)"
                      R"("directSites":[],"hosts":[]})");
    QTest::newRow("spelt key wins over lower case")
        << QByteArray(R"({"Name":"Spelt","name":"low"})") << QByteArray(R"({"name":"Spelt"})");
    // Null counts as not given, so the lower-case key is still looked at.
    QTest::newRow("null spelt key falls back to lower case")
        << QByteArray(R"({"GlobalProxy":null,"globalproxy":"false"})")
        << QByteArray(R"({"globalProxy":false})");
    QTest::newRow("number as name")
        << QByteArray(R"({"Name":42})") << QByteArray(R"({"name":"42"})");
    QTest::newRow("object as name counts as missing")
        << QByteArray(R"({"Name":{"x":1}})") << QByteArray(R"({"name":"Routing"})");
    // The text is kept as written, but the test for whether IP rules need resolving ignores case.
    QTest::newRow("domain strategy asis in any case")
        << QByteArray(R"({"DomainStrategy":"ASIS"})")
        << QByteArray(R"({"domainStrategy":"ASIS","resolvesForIpRules":false})");
    // Of a list, the first address is taken; null and an empty list drop the host, and the number
    // 5 becomes "5".
    QTest::newRow("hosts: list, text, null, empty list, number")
        << QByteArray(R"({"DnsHosts":{"a":["1.1.1.1","2.2.2.2"],"b":"b","c":null,"d":[],"e":5}})")
        << QByteArray(R"({"hosts":[["a","1.1.1.1"],["b","b"],["e","5"]]})");
    QTest::newRow("hosts that are no object")
        << QByteArray(R"({"DnsHosts":"a=b"})") << QByteArray(R"({"hosts":[]})");
    QTest::newRow("last updated as text") << QByteArray(R"({"LastUpdated":"1700000000"})")
                                          << QByteArray(R"({"lastUpdated":1700000000})");
    // Zero means no date, not the start of 1970.
    QTest::newRow("last updated zero")
        << QByteArray(R"({"LastUpdated":0})") << QByteArray(R"({"lastUpdated":null})");
    QTest::newRow("last updated negative")
        << QByteArray(R"({"LastUpdated":"-5"})") << QByteArray(R"({"lastUpdated":null})");
    QTest::newRow("last updated fraction")
        << QByteArray(R"({"LastUpdated":1.5})") << QByteArray(R"({"lastUpdated":null})");
    QTest::newRow("last updated not a number")
        << QByteArray(R"({"LastUpdated":"yesterday"})") << QByteArray(R"({"lastUpdated":null})");
    // This is the largest signed 64-bit value: it reads as a number, but as seconds it lies past
    // any date, so the result has to be null.
    QTest::newRow("last updated beyond any date")
        << QByteArray(R"({"LastUpdated":"9223372036854775807"})")
        << QByteArray(R"({"lastUpdated":null})");
}

void TestRoutingProfile::lenientReadings() {
    QFETCH(QByteArray, object);
    QFETCH(QByteArray, expected);
    const Json actual = describe(RoutingProfile::fromJson(Json::parse(object)));
    const Json wanted = Json::parse(expected);
    // Only the fields named in the row are compared, so a row stays valid when other fields
    // change.
    for (const auto& [key, value] : wanted.items()) {
        // Names the key when a row misspells a field, before at() would throw for it.
        QVERIFY2(actual.contains(key), key.c_str());
        // Dumped text keeps the JSON type visible, so "5" with quotes and 5 without do not match.
        QCOMPARE(QString::fromStdString(actual.at(key).dump()),
                 QString::fromStdString(value.dump()));
    }
}

QTEST_GUILESS_MAIN(TestRoutingProfile)
#include "tst_routing_profile.moc"
