// The fast link splitter must read every link exactly as QUrl does: checked on a large
// generated table of links that mixes the shapes providers send with the odd ones.
#include "features/profiles/link_uri.h"
#include "link_offsets.h"

#include <QRandomGenerator>
#include <QTest>

#include <array>

using namespace Qt::StringLiterals;

namespace {

char* describe(const std::optional<LinkUri>& uri) {
    if (!uri) {
        return qstrdup("invalid");
    }
    QString text =
        u"userInfo=[%1] host=[%2] port=%3 fragment=[%4] query="_s.arg(uri->userInfo, uri->host)
            .arg(uri->port)
            .arg(uri->fragment);
    for (const auto& [name, value] : uri->queryItems) {
        text += u"[%1=%2]"_s.arg(name, value);
    }
    return qstrdup(text.toUtf8().constData());
}

// Parts of links; each list mixes the usual with what QUrl treats specially.
const QStringList schemes{u"vless"_s, u"trojan"_s, u"hy2"_s, u"hysteria2"_s, u"tuic"_s, u"ss"_s};
const QStringList userInfos{QString(),
                            u"@"_s,
                            u"0f3c8a52-7d1e-4b6a-9e2f-1a2b3c4d5e6f@"_s,
                            u"p%40ss@"_s,
                            u"uuid:pass@"_s,
                            u"%41b%7e@"_s,
                            u"p%2fq%3a@"_s,
                            u"a:@"_s,
                            u":@"_s,
                            u"YWVzLTI1Ni1nY206c2VjcmV0@"_s,
                            u"YWVz+LTI=@"_s,
                            u"sub!$&'()*+,;=@"_s,
                            u"u%zz@"_s,
                            u"ü@"_s,
                            u"a b@"_s,
                            u"x@y@"_s};
const QStringList hosts{u"example.com"_s,
                        u"EXAMPLE.Com"_s,
                        u"1.2.3.4"_s,
                        u"255.255.255.255"_s,
                        u"h_x.example"_s,
                        u"a-b.example."_s,
                        u"sub.de"_s,
                        u"[2001:db8::1]"_s,
                        u"[2001:0DB8:0:0::1]"_s,
                        u"127.1"_s,
                        u"01.2.3.4"_s,
                        u"1.2.3.256"_s,
                        u"0x7f.0.0.1"_s,
                        u"4294967295"_s,
                        u"1e.example"_s,
                        u"xn--e1afmkfd.xn--p1ai"_s,
                        u"пример.рф"_s,
                        u"-bad.example"_s,
                        u"bad-.example"_s,
                        u"a..b"_s,
                        QString(),
                        u"%41.example"_s,
                        u"h~x"_s,
                        u"ab--cd.example"_s,
                        QString(64, u'a') + u".example"_s};
const QStringList ports{QString(),   u":"_s,  u":443"_s,         u":0443"_s, u":65535"_s,
                        u":65536"_s, u":0"_s, u":20000-30000"_s, u":abc"_s,  u":+1"_s};
const QStringList paths{QString(), u"/"_s, u"/path/x"_s, u"/a%zz"_s};
const QStringList queries{QString(),
                          u"?"_s,
                          u"?type=tcp&security=reality&sni=a.example&fp=chrome"_s,
                          u"?a=1&&b=2&"_s,
                          u"?b=%41&a=%2Fx"_s,
                          u"?a=%zz&b=%41"_s,
                          u"?x=%FF"_s,
                          u"?path=%2F%3Fed%3D2048&host=a.com"_s,
                          u"?=v&k&="_s,
                          u"?a=é&b=%C3%A9"_s,
                          u"?a=1+2&a=3"_s,
                          u"?%3D=%26&q=a=b"_s,
                          u"?x=a b"_s};
const QStringList fragments{
    QString(),   u"#"_s,         u"#Name"_s,        u"#%F0%9F%87%A9%F0%9F%87%AA%20DE"_s,
    u"#50%"_s,   u"#a%20b%zz"_s, u"#🇩🇪 Германия"_s, u"#%FF%41"_s,
    u"#a#b?c"_s, u"#%ED%A0%80"_s};

QString linkAt(quint64 n) {
    auto pick = [&n](const QStringList& list) {
        const QString& part = list.at(qsizetype(n % quint64(list.size())));
        n /= quint64(list.size());
        return part;
    };
    QString link = pick(schemes) + u"://"_s;
    link += pick(userInfos);
    link += pick(hosts);
    link += pick(ports);
    link += pick(paths);
    link += pick(queries);
    link += pick(fragments);
    return link;
}

} // namespace

class TestLinkUri : public QObject {
    Q_OBJECT

    // The number of links the fast splitter read, all as QUrl reads them; -1 at the first
    // that it reads differently.
    static int compareWithQUrl(const QList<QString>& links) {
        int fast = 0;
        for (const QString& link : links) {
            const LinkUriFastResult result = LinkUri::parseFast(link);
            if (!result.sure) {
                continue;
            }
            ++fast;
            const std::optional<LinkUri> reference = LinkUri::parseWithQUrl(link);
            if (!reference || !(result.uri == *reference)) {
                char* ours = describe(result.uri);
                char* theirs = describe(reference);
                qWarning("%s\n  fast:  %s\n  QUrl:  %s", qPrintable(link), ours, theirs);
                delete[] ours;
                delete[] theirs;
                return -1;
            }
        }
        return fast;
    }

private slots:
    void fastAgreesWithQUrl() {
        // Every value of every part at least once next to typical neighbours, then a wide
        // pseudo-random sample of the combinations.
        QList<QString> links;
        for (quint64 n = 0; n < 400; ++n) {
            links << linkAt(n * 7919);
        }
        QRandomGenerator random(20240601);
        for (int i = 0; i < 60000; ++i) {
            links << linkAt(random.generate64());
        }
        const int fast = compareWithQUrl(links);
        QVERIFY(fast >= 0);
        // Most combinations hold some odd part that goes to QUrl; the comparison must still
        // have covered thousands of links (the usual shapes are checked below).
        QVERIFY2(fast >= 5000, qPrintable(QString::number(fast)));
    }

    // The block searches at every offset: marks at each position of a block, parts ending
    // at each distance from a block's end.
    void fastAgreesWithQUrlAtEveryOffset() {
        const int fast = compareWithQUrl(LinkOffsets::links());
        QVERIFY(fast >= 0);
        QVERIFY2(fast >= 2000, qPrintable(QString::number(fast)));
    }

    // Links of the usual shape never take the slow path.
    void usualLinksAreFast_data() {
        QTest::addColumn<QString>("link");
        QTest::newRow("vless reality")
            << u"vless://0f3c8a52-7d1e-4b6a-9e2f-1a2b3c4d5e6f@de1.example.com:443?type=tcp&security=reality&pbk=abc&sid=1#%F0%9F%87%A9%F0%9F%87%AA%20DE"_s;
        QTest::newRow("trojan with raw name")
            << u"trojan://pa%24%24@1.2.3.4:443?sni=x.example#🇳🇱 Amsterdam 1"_s;
        QTest::newRow("ss standard") << u"ss://YWVzLTI1Ni1nY206c2VjcmV0@ss.example:8388#x"_s;
        QTest::newRow("hy2 with obfs")
            << u"hy2://pw@hy.example:8443/?obfs=salamander&obfs-password=x&insecure=1#h"_s;
    }

    void usualLinksAreFast() {
        QFETCH(QString, link);
        const LinkUriFastResult result = LinkUri::parseFast(link);
        QVERIFY(result.sure);
        QCOMPARE(std::optional<LinkUri>(result.uri), LinkUri::parseWithQUrl(link));
    }

    void decodeComponent_data() {
        QTest::addColumn<QString>("component");
        QTest::addColumn<QString>("decoded");
        QTest::newRow("escapes as UTF-8") << u"a%20%D0%BF"_s << u"a п"_s;
        QTest::newRow("raw and escaped mixed") << u"é%C3%A9"_s << u"éé"_s;
        QTest::newRow("a stray % keeps all literal") << u"a%20b 50%"_s << u"a%20b 50%"_s;
        QTest::newRow("invalid UTF-8 replaced") << u"%FF%41"_s << u"\uFFFDA"_s;
    }

    void decodeComponent() {
        QFETCH(QString, component);
        QFETCH(QString, decoded);
        QCOMPARE(LinkUri::decodeComponent(component), decoded);
    }
};

QTEST_GUILESS_MAIN(TestLinkUri)
#include "tst_link_uri.moc"
