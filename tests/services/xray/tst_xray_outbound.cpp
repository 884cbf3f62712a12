// Share links turned into core outbounds, the obfuscation mask, and pinning server domains
// to IPv4 addresses.
#include "config_test_support.h"
#include "fake_name_resolver.h"
#include "services/xray/xray_outbound.h"
#include "task_wait.h"
#include "utils/errors.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QTest>

using namespace Qt::StringLiterals;
using ConfigTest::json;

namespace {

// Standard Base64 with padding. The result is pure ASCII, so fromLatin1 loses nothing even when
// the bytes hold UTF-8 or invalid text. The vmess rows and the older Shadowsocks form use it for a
// whole link body.
QString b64(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

// Uses "-" and "_" in place of "+" and "/" and drops the trailing "=". That matters before an "@":
// a "/" inside the user info would end the host part of the URL too early. It also gives the
// decoder a second alphabet and unpadded lengths to cope with.
QString b64Url(const QByteArray& bytes) {
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Flattens the optional result so that one JSON comparison covers both outcomes. A Failure raised
// by fromLink is not caught here, so links that are expected to raise one belong in throws_data.
// The default tag explains the "tag":"t" in the expected outbounds.
Json outbound(const QString& link, const QString& tag = u"t"_s) {
    auto result = XrayOutbound::fromLink(link, tag);
    if (!result) {
        return Json(); // null stands for "none" in the tables
    }
    return *result;
}

// Turns a value of another type into a marker, so that a wrong shape shows up as a readable
// QCOMPARE mismatch and not as an exception from get().
QString text(const Json& value) {
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : u"<not text>"_s;
}

// Leaves the choice of resolver and limit to pinAddresses itself. Its callers pass localhost,
// address literals, entries without a host or empty containers, so the results do not depend on
// outside name servers.
Json pin(Json outbounds) {
    return TestSupport::await(XrayOutbound::pinAddresses(std::move(outbounds)));
}

// Takes the resolver by reference, which works with a resolver local to the test because await
// returns only once the coroutine has delivered its result. Afterwards the same object can be
// asked what was looked up or aborted.
Json pin(Json outbounds, NameResolver& resolver,
         std::chrono::milliseconds limit = XrayOutbound::lookupLimit) {
    return TestSupport::await(XrayOutbound::pinAddresses(std::move(outbounds), resolver, limit));
}

// The smallest link that qualifies for pinning. It has no sni, so the outbound carries an empty
// serverName, and it is pinned all the same. For hysteria an empty server name prevents pinning.
Json reality(const QString& host, const QString& tag = u"t"_s) {
    return outbound(u"vless://id@"_s + host + u":443?security=reality&pbk=k"_s, tag);
}

// The index is the position in the list given to pin(), since pinning keeps the order of the
// outbounds. The path fits vless only: trojan keeps its address under "servers" and hysteria
// directly under "settings".
QString realityAddress(const Json& pinned, size_t index) {
    return text(pinned[index]["settings"]["vnext"][0]["address"]);
}

// Keeps the order of the texts and mixes IPv4 and IPv6 freely. The order matters, because the
// pinning tests depend on which address comes first.
QList<QHostAddress> addresses(const QStringList& texts) {
    QList<QHostAddress> out;
    for (const QString& address : texts) {
        out << QHostAddress(address);
    }
    return out;
}

} // namespace

// Tests two stages that are used one after the other. Links go through fromLink into outbounds,
// with finalmaskFromLink and truthy also called directly, and those outbounds then feed
// pinAddresses. Qt Test finds the slots by name: a slot ending in _data fills a table, and the
// slot without that ending runs once per row. The log buffer is the state the tests share, and the
// pinning tests compare its entire content.
class TestXrayOutbound : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row. Without it,
    // lines logged by an earlier row would remain and break the exact comparisons with logLines().
    void init() { vpnLogBuffer().clear(); }

    // Whole outbounds: settings per scheme, defaults, percent-decoding.
    void schemes_data() {
        // The column types must match what the rows stream in. The expected text is therefore
        // wrapped in QByteArray: a bare string literal would be stored as a QString and would not
        // fit the column. Since schemes() parses the text, its line breaks and indentation do not
        // count.
        QTest::addColumn<QString>("link");
        QTest::addColumn<QByteArray>("expected");

        // For Reality a missing sni leaves serverName empty instead of using the host, while a
        // missing fp becomes "chrome". The link's "tcp" is written as "raw". The line break to
        // trim comes after the "#n" fragment, at the very end.
        QTest::newRow("vless reality, blanks trimmed, fp and sni missing")
            << u"  vless://uuid-1@example.com:8443?type=tcp&security=reality&pbk=PUB&sid=ab12#n \n"_s
            << QByteArray(R"({"tag":"t","protocol":"vless",
                "settings":{"vnext":[{"address":"example.com","port":8443,
                    "users":[{"id":"uuid-1","encryption":"none"}]}]},
                "streamSettings":{"network":"raw","security":"reality",
                    "realitySettings":{"serverName":"","fingerprint":"chrome","publicKey":"PUB","shortId":"ab12"}}})");
        // Missing port gives 443. The two empty parameters are treated differently: encryption is
        // required and becomes "none", while flow is dropped altogether.
        QTest::newRow("vless without port, empty encryption and flow, no query security")
            << u"vless://id@h.example?encryption=&flow="_s
            << QByteArray(R"({"tag":"t","protocol":"vless",
                "settings":{"vnext":[{"address":"h.example","port":443,
                    "users":[{"id":"id","encryption":"none"}]}]},
                "streamSettings":{"network":"raw"}})");
        // The user id has to be decoded after the URL is split. Decoding first would turn
        // "a%2Fb%40c" into "a/b@c", and its "/" and "@" would be taken for URL separators.
        QTest::newRow("vless keeps encryption and flow, decodes user id")
            << u"vless://a%2Fb%40c@h.example:443?encryption=mlkem768x25519plus&flow=xtls-rprx-vision&security=tls"_s
            << QByteArray(R"({"tag":"t","protocol":"vless",
                "settings":{"vnext":[{"address":"h.example","port":443,
                    "users":[{"id":"a/b@c","encryption":"mlkem768x25519plus","flow":"xtls-rprx-vision"}]}]},
                "streamSettings":{"network":"raw","security":"tls",
                    "tlsSettings":{"serverName":"h.example","allowInsecure":false}}})");
        // The brackets belong to the URL syntax and must not reach the address. The explicit
        // "none" gives the same result as leaving security out.
        QTest::newRow("vless on an IPv6 literal") << u"vless://id@[2001:db8::1]:443?security=none"_s
                                                  << QByteArray(R"({"tag":"t","protocol":"vless",
                "settings":{"vnext":[{"address":"2001:db8::1","port":443,
                    "users":[{"id":"id","encryption":"none"}]}]},
                "streamSettings":{"network":"raw"}})");
        // Trojan defaults to TLS where vless defaults to no security. The escaped "?" and "="
        // belong to the path value: "%2Fws%3Fed%3D2048" has to arrive whole as "/ws?ed=2048", not
        // be split into another parameter.
        QTest::newRow("trojan without security gets TLS, password decoded")
            << u"trojan://p%40ss%20w@t.example:8443?type=ws&path=%2Fws%3Fed%3D2048&host=cdn.example"_s
            << QByteArray(R"({"tag":"t","protocol":"trojan",
                "settings":{"servers":[{"address":"t.example","port":8443,"password":"p@ss w"}]},
                "streamSettings":{"network":"ws","security":"tls",
                    "tlsSettings":{"serverName":"t.example","allowInsecure":false},
                    "wsSettings":{"path":"/ws?ed=2048","host":"cdn.example"}}})");
        // An explicit "none" switches off the TLS that trojan would otherwise get, and it shows as
        // a missing key, not as "security":"none".
        QTest::newRow("trojan with security none has no security key")
            << u"trojan://pw@t.example?security=none"_s
            << QByteArray(R"({"tag":"t","protocol":"trojan",
                "settings":{"servers":[{"address":"t.example","port":443,"password":"pw"}]},
                "streamSettings":{"network":"raw"}})");
        // Defaults for hysteria: port 443, the host as server name and "h3" as the one alpn entry.
        // The secret goes to hysteriaSettings in the stream settings, while the address sits
        // directly in "settings" without a server list.
        QTest::newRow("hy2 without port, sni or alpn")
            << u"hy2://secret@hy.example"_s << QByteArray(R"({"tag":"t","protocol":"hysteria",
                "settings":{"version":2,"address":"hy.example","port":443},
                "streamSettings":{"network":"hysteria","hysteriaSettings":{"version":2,"auth":"secret"},
                    "security":"tls","tlsSettings":{"serverName":"hy.example","alpn":["h3"],"allowInsecure":false}}})");
        // The query is split at "&" before values are decoded, so "m%26sk" stays one value and
        // becomes the password "m&sk". The alpn list is cut at the comma into two entries.
        QTest::newRow("hysteria2 with sni, alpn list, insecure and salamander")
            << u"hysteria2://us%3Aer@hy.example:4443?sni=front.example&alpn=h3,h2&insecure=1&obfs=salamander&obfs-password=m%26sk"_s
            << QByteArray(R"({"tag":"t","protocol":"hysteria",
                "settings":{"version":2,"address":"hy.example","port":4443},
                "streamSettings":{"network":"hysteria","hysteriaSettings":{"version":2,"auth":"us:er"},
                    "security":"tls","tlsSettings":{"serverName":"front.example","alpn":["h3","h2"],"allowInsecure":true},
                    "finalmask":{"udp":[{"type":"salamander","settings":{"password":"m&sk"}}]}}})");
        // Present but empty differs from missing: the row without sni gets the host as server
        // name, this one keeps "". Pinning later relies on that difference, because a hysteria
        // outbound with an empty server name is left alone.
        QTest::newRow("hysteria2 with an sni that is present but empty")
            << u"hysteria2://a@hy.example:443?sni="_s
            << QByteArray(R"({"tag":"t","protocol":"hysteria",
                "settings":{"version":2,"address":"hy.example","port":443},
                "streamSettings":{"network":"hysteria","hysteriaSettings":{"version":2,"auth":"a"},
                    "security":"tls","tlsSettings":{"serverName":"","alpn":["h3"],"allowInsecure":false}}})");

        // Mixes fields that count with decoys. The port is a string here, the empty "scy" has to
        // become "auto", and "h2,http/1.1" has to become two alpn entries. The "pbk" and
        // "security" fields would switch to Reality if vmess were read like a vless query.
        const QByteArray vmessWs =
            R"({"v":"2","ps":"name","add":"v.example","port":"443","id":"uuid","aid":"0",
            "scy":"","net":"ws","type":"http","host":"cdn.example","path":"/p","tls":"tls","sni":"s.example",
            "fp":"firefox","alpn":"h2,http/1.1","allowInsecure":"1","pbk":"ignored","security":"reality"})";
        QTest::newRow("vmess ws with TLS; header type, insecure and reality are not read")
            << u"vmess://"_s + b64(vmessWs) << QByteArray(R"({"tag":"t","protocol":"vmess",
                "settings":{"vnext":[{"address":"v.example","port":443,"users":[{"id":"uuid","security":"auto"}]}]},
                "streamSettings":{"network":"ws","security":"tls",
                    "tlsSettings":{"serverName":"s.example","fingerprint":"firefox","alpn":["h2","http/1.1"],"allowInsecure":false},
                    "wsSettings":{"path":"/p","host":"cdn.example"}}})");
        // The counterpart with a numeric port. An empty "net" means raw and an empty "tls" means
        // no security. The "type":"http" must not add an http header, although headerType=http
        // does so in a vless link.
        const QByteArray vmessPlain =
            R"({"add":"10.0.0.1","port":8080,"id":"u","scy":"aes-128-gcm","net":"","type":"http","tls":""})";
        // The insert puts a line break and a blank after the tenth Base64 character, so the
        // decoder has to skip blanks inside the body as well as accept the URL-safe alphabet.
        QTest::newRow(
            "vmess numeric port, empty net, URL-safe Base64 without padding, spread over lines")
            << u"vmess://"_s + b64Url(vmessPlain).insert(10, u"\n "_s)
            << QByteArray(R"({"tag":"t","protocol":"vmess",
                "settings":{"vnext":[{"address":"10.0.0.1","port":8080,"users":[{"id":"u","security":"aes-128-gcm"}]}]},
                "streamSettings":{"network":"raw"}})");
        // The "path" is there to lose: it serves as the service name only when no name is given,
        // as the vless grpc rows show.
        QTest::newRow("vmess grpc: serviceName copied")
            << u"vmess://"_s +
                   b64(R"({"add":"g.example","port":"443","id":"u","net":"grpc","serviceName":"svc","path":"/x"})")
            << QByteArray(R"({"tag":"t","protocol":"vmess",
                "settings":{"vnext":[{"address":"g.example","port":443,"users":[{"id":"u","security":"auto"}]}]},
                "streamSettings":{"network":"grpc","grpcSettings":{"serviceName":"svc"}}})");

        // One expected value for all three ways of writing the link. The password holds a colon on
        // purpose: "aes-256-gcm:pa:ss" must be cut at the first colon, giving the method
        // "aes-256-gcm" and the password "pa:ss".
        const QByteArray ssExpected = R"({"tag":"t","protocol":"shadowsocks",
            "settings":{"servers":[{"address":"ss.example","port":8388,"method":"aes-256-gcm","password":"pa:ss"}]}})";
        // The "/" and the plugin parameter after the port leave no trace in the outbound.
        QTest::newRow("ss standard form, Base64 user info")
            << u"ss://"_s + b64Url("aes-256-gcm:pa:ss") + u"@ss.example:8388/?plugin=x#Name"_s
            << ssExpected;
        QTest::newRow("ss standard form, plain user info percent-decoded")
            << u"ss://aes-256-gcm:pa%3Ass@ss.example:8388#Name"_s << ssExpected;
        // The fragment stands outside the Base64 text and has to be cut off before decoding. Host
        // and port come out of the decoded text here, not out of the URL.
        QTest::newRow("ss older form, everything Base64")
            << u"ss://"_s + b64("aes-256-gcm:pa:ss@ss.example:8388") + u"#Name%20x"_s << ssExpected;
    }

    void schemes() {
        QFETCH(QString, link);
        QFETCH(QByteArray, expected);
        COMPARE_JSON(outbound(link), Json::parse(expected));
    }

    // Transport and security of the stream settings, on vless links.
    // The older Shadowsocks form carries the password inside its Base64: what it decodes to is
    // the password, whatever a URL would escape in it. The standard form with the same parts
    // gives the same outbound.
    void shadowsocksPasswordAsWritten_data() {
        QTest::addColumn<QString>("password");
        QTest::newRow("plain ASCII") << u"Secret-Pass_1.~"_s;
        QTest::newRow("blanks") << u"pa ss word"_s;
        QTest::newRow("quote and backslash") << u"p\"q\\r"_s;
        QTest::newRow("Cyrillic letters") << u"пароль"_s;
        QTest::newRow("emoji") << u"🔑key"_s;
        // Tells whether the decoded body is unescaped a second time: "a%41b" would then come out
        // as "aAb". The lone percent sign in the next row would count as a malformed escape if it
        // were treated as URL text.
        QTest::newRow("text that looks like an escape") << u"a%41b"_s;
        QTest::newRow("a lone percent sign") << u"100%"_s;
        QTest::newRow("characters URLs escape") << u"a<b>c{d}|`^"_s;
        QTest::newRow("colon, plus and equals") << u"x:y+z="_s;
    }
    // Builds both forms from the same credential. The older form is checked field by field first,
    // so that the final comparison cannot pass with two results that are wrong in the same way.
    void shadowsocksPasswordAsWritten() {
        QFETCH(QString, password);
        const QByteArray credential = "chacha20-ietf-poly1305:" + password.toUtf8();
        const Json older = outbound(u"ss://"_s + b64(credential + "@ss.example:8388") + u"#Name"_s);
        QCOMPARE(text(older["settings"]["servers"][0]["password"]), password);
        QCOMPARE(text(older["settings"]["servers"][0]["method"]), u"chacha20-ietf-poly1305"_s);
        // Compares whole outbounds, so address, port and tag have to agree too. The URL-safe
        // encoding keeps "/" out of the user info whatever bytes the password produces.
        COMPARE_JSON(outbound(u"ss://"_s + b64Url(credential) + u"@ss.example:8388#Name"_s), older);
    }

    void streamSettings_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QByteArray>("expected");

        // The http header wants lists, so the single path and the single host are each wrapped in
        // an array.
        QTest::newRow("raw with an http header")
            << u"type=tcp&headerType=http&path=%2Findex&host=a.example"_s
            << QByteArray(R"({"network":"raw","rawSettings":{"header":{"type":"http",
                "request":{"path":["/index"],"headers":{"Host":["a.example"]}}}}})");
        // The "request" object stays even when there is nothing to put in it. The header type
        // alone decides whether rawSettings exists: without it, the next row drops path and host.
        QTest::newRow("raw http header without path and host")
            << u"type=tcp&headerType=http"_s
            << QByteArray(
                   R"({"network":"raw","rawSettings":{"header":{"type":"http","request":{}}}})");
        QTest::newRow("tcp without header type")
            << u"type=tcp&path=/x&host=a"_s << QByteArray(R"({"network":"raw"})");
        QTest::newRow("empty type is tcp") << u"type="_s << QByteArray(R"({"network":"raw"})");
        // Three older names lead to xhttp, and each gets the path "/" when none is given. Other
        // transports have no such default: ws without a path ends with empty settings.
        QTest::newRow("splithttp becomes xhttp with path /")
            << u"type=splithttp"_s
            << QByteArray(R"({"network":"xhttp","xhttpSettings":{"path":"/"}})");
        QTest::newRow("http becomes xhttp")
            << u"type=http"_s << QByteArray(R"({"network":"xhttp","xhttpSettings":{"path":"/"}})");
        // Network names are compared without regard to case, here and in the KCP row. The scheme
        // of a link and the obfs name are case-sensitive.
        QTest::newRow("h2 in capitals becomes xhttp")
            << u"type=H2"_s << QByteArray(R"({"network":"xhttp","xhttpSettings":{"path":"/"}})");
        // The extra value is JSON written inside a parameter. It has to be inserted as an object,
        // nested parts included, and not as a string.
        QTest::newRow("xhttp with path, host, mode and an extra object")
            << u"type=xhttp&path=%2Fx&host=h.example&mode=packet-up&extra=%7B%22xPaddingBytes%22%3A%22100-1000%22%2C%22n%22%3A%7B%22a%22%3A1%7D%7D"_s
            << QByteArray(
                   R"({"network":"xhttp","xhttpSettings":{"path":"/x","host":"h.example","mode":"packet-up",
                "extra":{"xPaddingBytes":"100-1000","n":{"a":1}}}})");
        // A bad extra costs only itself: the transport and the rest of its settings survive. The
        // same holds for valid JSON that is not an object, and for an object nested too deep.
        QTest::newRow("xhttp extra that is not JSON is left out")
            << u"type=xhttp&extra=%7Bnope"_s
            << QByteArray(R"({"network":"xhttp","xhttpSettings":{"path":"/"}})");
        QTest::newRow("xhttp extra that is a list is left out")
            << u"type=xhttp&extra=%5B1%5D"_s
            << QByteArray(R"({"network":"xhttp","xhttpSettings":{"path":"/"}})");
        // Builds valid JSON: 200 times {"a": then 1 and 200 closing braces. The replacement is not
        // searched again, so the brace it contains does not grow the text further. Only the depth
        // is a reason to refuse it, as the two levels of the earlier row are kept.
        QTest::newRow("xhttp extra nested absurdly deep is left out")
            << u"type=xhttp&extra="_s + QString(200, u'{').replace(u"{"_s, u"{\"a\":"_s) + u"1"_s +
                   QString(200, u'}')
            << QByteArray(R"({"network":"xhttp","xhttpSettings":{"path":"/"}})");
        QTest::newRow("ws with path and host")
            << u"type=ws&path=%2Fw&host=w.example"_s
            << QByteArray(R"({"network":"ws","wsSettings":{"path":"/w","host":"w.example"}})");
        // Escaped and plain characters meet in one value. Escaped bytes have to be joined before
        // they are read as UTF-8: %D0%A0 is the one letter "Р" and %D1%83 is "у", so decoding byte
        // by byte would give four wrong characters.
        QTest::newRow("ws path of escaped ASCII, escaped Cyrillic and plain Cyrillic")
            << u"type=ws&path=%2F%D0%A0%D1%83%20x&host=%D1%85%2Eпример"_s
            << QByteArray(R"({"network":"ws","wsSettings":{"path":"/Ру x","host":"х.пример"}})");
        QTest::newRow("ws without path and host")
            << u"type=ws&path=&host="_s << QByteArray(R"({"network":"ws","wsSettings":{}})");
        QTest::newRow("httpupgrade")
            << u"type=httpupgrade&path=%2Fu"_s
            << QByteArray(R"({"network":"httpupgrade","httpupgradeSettings":{"path":"/u"}})");
        QTest::newRow("grpc multi mode with authority")
            << u"type=grpc&serviceName=svc&authority=a.example&mode=multi"_s
            << QByteArray(
                   R"({"network":"grpc","grpcSettings":{"serviceName":"svc","authority":"a.example","multiMode":true}})");
        // Fixes the order of the sources: service_name is used although a path is given too, and
        // the path counts only when no name is found, as in the next row. Modes other than "multi"
        // add no key, not even a false one.
        QTest::newRow("grpc service_name, other mode gives no multiMode")
            << u"type=grpc&service_name=svc2&path=p&mode=gun"_s
            << QByteArray(R"({"network":"grpc","grpcSettings":{"serviceName":"svc2"}})");
        QTest::newRow("grpc falls back to path")
            << u"type=grpc&path=p"_s
            << QByteArray(R"({"network":"grpc","grpcSettings":{"serviceName":"p"}})");
        // The key is written even when empty, whereas empty path and host of ws are left out.
        QTest::newRow("grpc without any name")
            << u"type=grpc"_s
            << QByteArray(R"({"network":"grpc","grpcSettings":{"serviceName":""}})");
        QTest::newRow("other network passes unchanged, no settings")
            << u"type=KCP&path=/x"_s << QByteArray(R"({"network":"kcp"})");

        QTest::newRow("tls without sni or peer names the host")
            << u"security=tls"_s
            << QByteArray(
                   R"({"network":"raw","security":"tls","tlsSettings":{"serverName":"v.example","allowInsecure":false}})");
        // The list is cut at commas and nothing is trimmed: "h2,%20http/1.1" decodes to "h2,
        // http/1.1", and the second entry keeps its leading blank. Without an sni, peer supplies
        // the server name.
        QTest::newRow("tls with peer, fingerprint, alpn unsplit blanks, allowInsecure=1")
            << u"security=TLS&peer=p.example&fp=chrome&alpn=h2,%20http/1.1&allowInsecure=1"_s
            << QByteArray(
                   R"({"network":"raw","security":"tls","tlsSettings":{"serverName":"p.example","fingerprint":"chrome",
                "alpn":["h2"," http/1.1"],"allowInsecure":true}})");
        QTest::newRow("tls insecure=true")
            << u"security=tls&sni=s.example&insecure=true"_s
            << QByteArray(
                   R"({"network":"raw","security":"tls","tlsSettings":{"serverName":"s.example","allowInsecure":true}})");
        // The value has to be exactly "1" or "true". This is stricter than the security name,
        // which is accepted as TLS and REALITY in other rows.
        QTest::newRow("tls insecure words in capitals are not true")
            << u"security=tls&allowInsecure=TRUE&insecure=True"_s
            << QByteArray(
                   R"({"network":"raw","security":"tls","tlsSettings":{"serverName":"v.example","allowInsecure":false}})");
        // The choice between sni and peer goes by presence, not content. The empty sni is taken,
        // peer is not looked at, and TLS then replaces the empty name with the host. Reality makes
        // the same choice but keeps the name empty.
        QTest::newRow("tls: an empty sni does not fall through to peer")
            << u"security=tls&sni=&peer=p.example"_s
            << QByteArray(
                   R"({"network":"raw","security":"tls","tlsSettings":{"serverName":"v.example","allowInsecure":false}})");
        QTest::newRow("reality: an empty sni does not fall through to peer")
            << u"security=reality&sni=&peer=p.example&pbk=k"_s
            << QByteArray(
                   R"({"network":"raw","security":"reality","realitySettings":{"serverName":"","fingerprint":"chrome",
                "publicKey":"k","shortId":""}})");
        // spx and pqv are optional and become spiderX and mldsa65Verify. In the row before this
        // one they are missing and their keys are absent too, while the missing sid still gives an
        // empty shortId.
        QTest::newRow("reality with everything, over grpc")
            << u"type=grpc&serviceName=g&security=REALITY&sni=www.example&fp=firefox&pbk=k&sid=01&spx=%2Fspider&pqv=MLDSA"_s
            << QByteArray(
                   R"({"network":"grpc","security":"reality","realitySettings":{"serverName":"www.example",
                "fingerprint":"firefox","publicKey":"k","shortId":"01","spiderX":"/spider","mldsa65Verify":"MLDSA"},
                "grpcSettings":{"serviceName":"g"}})");
        QTest::newRow("unknown security adds nothing")
            << u"security=xtls&sni=s"_s << QByteArray(R"({"network":"raw"})");
        QTest::newRow("a name written twice is read from its first item")
            << u"type=ws&type=grpc&path=a&path=b"_s
            << QByteArray(R"({"network":"ws","wsSettings":{"path":"a"}})");
    }

    void streamSettings() {
        QFETCH(QString, query);
        QFETCH(QByteArray, expected);
        const Json result = outbound(u"vless://id@v.example:443?"_s + query + u"#name"_s);
        // A rejected link comes back as null, and looking up "streamSettings" in the next line
        // needs an object.
        QVERIFY(result.is_object());
        COMPARE_JSON(result["streamSettings"], Json::parse(expected));
    }

    void hy2IsHysteria2() {
        const QString rest = u"pw@h.example:8443?obfs=salamander&obfs-password=x&alpn=h3"_s;
        const Json shortForm = outbound(u"hy2://"_s + rest);
        // Guards the comparison below: if both schemes were rejected, two nulls would count as
        // equal.
        QVERIFY(shortForm.is_object());
        COMPARE_JSON(shortForm, outbound(u"hysteria2://"_s + rest));
    }

    void finalmask_data() {
        // The query is given without a link, as finalmaskFromLink takes a parsed query. The
        // link-level effect is covered by the salamander row in schemes_data.
        QTest::addColumn<QString>("query");
        QTest::addColumn<QByteArray>("expected"); // "null": no mask

        QTest::newRow("salamander")
            << u"obfs=salamander&obfs-password=pw"_s
            << QByteArray(R"({"udp":[{"type":"salamander","settings":{"password":"pw"}}]})");
        // The decoded value is {"udp":[{"type":"x"}]}, taken over as it stands. Both sources are
        // given so that their precedence shows. An fm that cannot be used gives way to salamander
        // again, as the next row shows.
        QTest::newRow("fm object wins over salamander")
            << u"fm=%7B%22udp%22%3A%5B%7B%22type%22%3A%22x%22%7D%5D%7D&obfs=salamander&obfs-password=pw"_s
            << QByteArray(R"({"udp":[{"type":"x"}]})");
        QTest::newRow("fm that is no JSON falls back to salamander")
            << u"fm=nope&obfs=salamander&obfs-password=pw"_s
            << QByteArray(R"({"udp":[{"type":"salamander","settings":{"password":"pw"}}]})");
        // An empty list is valid JSON but not an object, and no obfs is given to fall back on.
        QTest::newRow("fm list is ignored") << u"fm=%5B%5D"_s << QByteArray("null");
        // Deep enough to overflow the stack of a recursive writer if it were kept.
        QTest::newRow("fm nested far too deep is ignored")
            << u"fm={\"udp\":"_s + QString(200000, u'[') + QString(200000, u']') +
                   u"}&obfs=salamander&obfs-password=pw"_s
            << QByteArray(R"({"udp":[{"type":"salamander","settings":{"password":"pw"}}]})");
        // Salamander without a password yields no mask at all, not a mask with an empty password.
        QTest::newRow("salamander without password")
            << u"obfs=salamander&obfs-password="_s << QByteArray("null");
        QTest::newRow("other obfs") << u"obfs=Salamander&obfs-password=pw"_s << QByteArray("null");
        QTest::newRow("nothing") << QString() << QByteArray("null");
    }

    void finalmask() {
        QFETCH(QString, query);
        QFETCH(QByteArray, expected);
        // An absent mask becomes JSON null so that it can be compared with the parsed "null" of
        // the tables.
        const auto mask = XrayOutbound::finalmaskFromLink(XrayLinkQuery::parse(query));
        COMPARE_JSON(mask ? *mask : Json(), Json::parse(expected));
    }

    void none_data() {
        // Links that are turned down quietly with no value: unsupported schemes and bodies without
        // usable content. A link of a supported scheme whose URL or percent escapes are malformed
        // raises a Failure instead and belongs in throws_data.
        QTest::addColumn<QString>("link");
        QTest::newRow("tuic") << u"tuic://uuid:pw@t.example:443?congestion_control=bbr"_s;
        QTest::newRow("scheme in capitals") << u"VLESS://id@h.example:443"_s;
        QTest::newRow("empty") << QString();
        QTest::newRow("subscription url") << u"https://example.com/sub"_s;
        QTest::newRow("vmess port 0")
            << u"vmess://"_s + b64(R"({"add":"a.example","port":0,"id":"u"})");
        // The whole text has to be a number: reading the leading digits would accept "44x" as port
        // 44.
        QTest::newRow("vmess port not a number")
            << u"vmess://"_s + b64(R"({"add":"a.example","port":"44x","id":"u"})");
        QTest::newRow("vmess empty add")
            << u"vmess://"_s + b64(R"({"add":"","port":443,"id":"u"})");
        QTest::newRow("vmess add as an object")
            << u"vmess://"_s + b64(R"({"add":{"x":1},"port":443})");
        QTest::newRow("vmess body is a list") << u"vmess://"_s + b64(R"([{"add":"a","port":1}])");
        QTest::newRow("vmess body is not JSON") << u"vmess://"_s + b64("add=a.example");
        QTest::newRow("vmess body is not Base64") << u"vmess://{\"add\":\"a\"}"_s;
        // The Base64 is valid here, but the decoded bytes hold a lone 0xFF, which no UTF-8 text
        // contains. In the C++ literal the escape ends at the following backslash; a hex digit
        // right after \xff would be read as part of it.
        QTest::newRow("vmess body is not UTF-8") << u"vmess://"_s + b64("{\"add\":\"\xff\"}");
        QTest::newRow("ss user info neither method:password nor Base64")
            << u"ss://nocolon@ss.example:8388"_s;
        QTest::newRow("ss method missing") << u"ss://"_s + b64(":pw") + u"@ss.example:8388"_s;
        // The older form has no default port, whereas vless, trojan and hysteria links fall back
        // to 443.
        QTest::newRow("ss older form without port")
            << u"ss://"_s + b64("aes-256-gcm:pw@ss.example") + u"#n"_s;
        QTest::newRow("ss older form not Base64") << u"ss://!!!#n"_s;
    }

    void none() {
        QFETCH(QString, link);
        QCOMPARE(XrayOutbound::fromLink(link, u"t"_s), std::nullopt);
    }

    void throws_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("message");
        // The three messages are compared word for word, so a change of wording in the conversion
        // has to be made here too.
        const QString badUrl = u"ссылка не разбирается как URL"_s;
        const QString badEscape = u"неверная %-последовательность"_s;
        const QString notUtf8 = u"%-последовательность не в UTF-8"_s;
        // A bad port in a URL raises an error, while a bad port inside a vmess body gives no
        // outbound and no error.
        QTest::newRow("vless port not a number") << u"vless://id@h.example:44a"_s << badUrl;
        QTest::newRow("trojan port range") << u"trojan://pw@h.example:1000-2000"_s << badUrl;
        QTest::newRow("hy2 port out of range") << u"hy2://pw@h.example:70000"_s << badUrl;
        QTest::newRow("vless malformed escape in the user id")
            << u"vless://a%zz@h.example"_s << badEscape;
        // One hex digit is not enough, even at the very end of the value. The escape must be
        // reported rather than passed on as the literal text "%2".
        QTest::newRow("vless escape cut short in a query value")
            << u"vless://id@h.example?path=%2"_s << badEscape;
        QTest::newRow("trojan escaped bytes not UTF-8")
            << u"trojan://%FF%FE@h.example"_s << notUtf8;
        // Names in the query are checked as well as values, even when the name is not one that the
        // conversion reads.
        QTest::newRow("hy2 malformed escape in a query name")
            << u"hy2://a@h.example?s%ni=x"_s << badEscape;
        QTest::newRow("ss standard form, malformed escape")
            << u"ss://m:p%G1@ss.example:8388"_s << badEscape;
        // A malformed escape counts before bytes that are not UTF-8, wherever each is.
        QTest::newRow("malformed escape after a multi-byte one")
            << u"vless://id@h.example?path=%D0%A0%zz"_s << badEscape;
        QTest::newRow("malformed escape after non-ASCII text")
            << u"vless://id@h.example?path=й%2"_s << badEscape;
        QTest::newRow("malformed escape after bytes not UTF-8")
            << u"vless://id@h.example?path=%FF%G0"_s << badEscape;
        QTest::newRow("bytes not UTF-8 after plain escapes")
            << u"trojan://a%41%2F%FF@h.example"_s << notUtf8;
        // The first two bytes of "€": without the third the credential would lose a character.
        QTest::newRow("escaped sequence cut off at the end")
            << u"trojan://pw%E2%82@h.example"_s << notUtf8;
        QTest::newRow("escaped sequence cut off at the end of a query value")
            << u"vless://id@h.example?path=%2Fa%E2%82"_s << notUtf8;
    }

    // Reaching QFAIL means fromLink returned, with or without an outbound, and either is wrong
    // here. Just Failure is caught, so an exception of another type is not mistaken for the
    // expected error.
    void throws() {
        QFETCH(QString, link);
        QFETCH(QString, message);
        try {
            XrayOutbound::fromLink(link, u"t"_s);
            QFAIL("no error raised");
        } catch (const Failure& error) {
            QCOMPARE(error.message(), message);
        }
    }

    void truthy_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("1") << u"1"_s << true;
        QTest::newRow("true") << u"true"_s << true;
        QTest::newRow("TRUE") << u"TRUE"_s << false;
        QTest::newRow("yes") << u"yes"_s << false;
        QTest::newRow("empty") << QString() << false;
    }

    // Separates an empty value from an absent one. The "empty" row passes a view of length zero,
    // and the last check passes no value at all; both have to count as false.
    void truthy() {
        QFETCH(QString, value);
        QFETCH(bool, expected);
        QCOMPARE(XrayOutbound::truthy(QStringView(value)), expected);
        QCOMPARE(XrayOutbound::truthy(std::nullopt), false);
    }

    // ---- address pinning ----

    void pinsRealityAndHysteriaDomains() {
        // One outbound for each place an address can sit: vnext for vless, servers for trojan, and
        // settings itself for hysteria. The sni values differ from localhost, so a server name
        // overwritten by mistake would be noticed.
        const Json outbounds = Json::array({
            outbound(u"vless://id@localhost:443?security=reality&sni=www.example&pbk=k"_s, u"a"_s),
            outbound(u"trojan://pw@localhost:443?security=reality&sni=www.example&pbk=k"_s, u"b"_s),
            outbound(u"hy2://pw@localhost:443?sni=hy.example"_s, u"c"_s),
        });
        const Json pinned = pin(outbounds);

        QCOMPARE(text(pinned[0]["settings"]["vnext"][0]["address"]), u"127.0.0.1"_s);
        QCOMPARE(text(pinned[1]["settings"]["servers"][0]["address"]), u"127.0.0.1"_s);
        QCOMPARE(text(pinned[2]["settings"]["address"]), u"127.0.0.1"_s);
        // The server names keep the domain.
        QCOMPARE(text(pinned[0]["streamSettings"]["realitySettings"]["serverName"]),
                 u"www.example"_s);
        QCOMPARE(text(pinned[2]["streamSettings"]["tlsSettings"]["serverName"]), u"hy.example"_s);
        // Only the address changed.
        Json restored = pinned;
        // Putting the old host back into the three known places must give the input again. Any
        // other change made by pinning makes the comparison fail.
        restored[0]["settings"]["vnext"][0]["address"] = "localhost";
        restored[1]["settings"]["servers"][0]["address"] = "localhost";
        restored[2]["settings"]["address"] = "localhost";
        COMPARE_JSON(restored, outbounds);
        // Three outbounds on one domain: one lookup, one line.
        QCOMPARE(ConfigTest::logLines(), QStringList{u"ℹ Нода localhost → 127.0.0.1"_s});
    }

    void leavesOtherOutboundsAlone_data() {
        QTest::addColumn<QByteArray>("outbound");
        // Builds the rows from real links, so they have the shape that fromLink produces. The rows
        // written as JSON below cover shapes these links do not give, such as two servers or a
        // numeric address.
        auto row = [](const char* name, const QString& link) {
            QTest::newRow(name) << QByteArray::fromStdString(outbound(link).dump());
        };
        row("vless with TLS", u"vless://id@localhost:443?security=tls"_s);
        row("vless without security", u"vless://id@localhost:443"_s);
        row("trojan with TLS", u"trojan://pw@localhost:443"_s);
        row("vmess", u"vmess://"_s + b64(R"({"add":"localhost","port":443,"id":"u","tls":"tls"})"));
        row("shadowsocks", u"ss://aes-256-gcm:pw@localhost:8388"_s);
        // The hy2 link with sni=hy.example is pinned in the test above, so the empty server name
        // alone keeps this one from being changed.
        row("hysteria with an empty server name", u"hy2://pw@localhost:443?sni="_s);
        // A literal, IPv4 or IPv6, is already an address: it is neither looked up nor logged.
        row("reality on an IPv4 literal", u"vless://id@10.1.2.3:443?security=reality&pbk=k"_s);
        row("reality on an IPv6 literal", u"vless://id@[::1]:443?security=reality&pbk=k"_s);
        QTest::newRow("direct") << QByteArray(R"({"tag":"direct","protocol":"freedom"})");
        // With more than one server entry nothing is pinned, not even the first.
        QTest::newRow("reality with two servers") << QByteArray(
            R"({"protocol":"vless","settings":{"vnext":[{"address":"localhost"},{"address":"localhost"}]},
                "streamSettings":{"security":"reality"}})");
        QTest::newRow("reality with a numeric address") << QByteArray(
            R"({"protocol":"vless","settings":{"vnext":[{"address":5}]},"streamSettings":{"security":"reality"}})");
        QTest::newRow("stream settings not an object") << QByteArray(
            R"({"protocol":"hysteria","settings":{"address":"localhost"},"streamSettings":[]})");
        QTest::newRow("not an object") << QByteArray(R"("localhost")");
    }

    void leavesOtherOutboundsAlone() {
        // QFETCH declares a local variable named outbound, which hides the helper function of that
        // name in this slot. The helper can therefore be called in the _data slot but not here.
        QFETCH(QByteArray, outbound);
        const Json list = Json::array({Json::parse(outbound)});
        COMPARE_JSON(pin(list), list);
        QCOMPARE(ConfigTest::logLines(), QStringList());
    }

    void unresolvableDomainStays() {
        FakeNameResolver resolver;
        // An answer is made of addresses, an optional error text and an optional delay in
        // milliseconds. The error text comes back in brackets in the log line, so the two strings
        // have to match.
        resolver.answer(u"pin-test.invalid"_s, {{}, u"Host pin-test.invalid not found"_s});
        resolver.answer(u"srv.example"_s, {addresses({u"10.0.0.7"_s})});
        const Json outbounds = Json::array(
            {reality(u"pin-test.invalid"_s, u"a"_s), reality(u"srv.example"_s, u"b"_s)});
        // The failed lookup comes first in the list, which shows that it neither stops the run nor
        // affects the outbound after it.
        const Json pinned = pin(outbounds, resolver);

        QCOMPARE(realityAddress(pinned, 0), u"pin-test.invalid"_s);
        QCOMPARE(realityAddress(pinned, 1), u"10.0.0.7"_s);
        // Lines come in the order the domains were first seen.
        QCOMPARE(
            ConfigTest::logLines(),
            (QStringList{
                u"ℹ Нода pin-test.invalid: не зарезолвилась заранее (Host pin-test.invalid not found), оставляем домен"_s,
                u"ℹ Нода srv.example → 10.0.0.7"_s}));
    }

    // What a lookup answers decides the address: the first IPv4 one, whatever comes before it.
    void pinsTheFirstIpv4Answer_data() {
        QTest::addColumn<QStringList>("answer");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("one IPv4 address")
            << QStringList{u"10.0.0.7"_s} << QString() << u"10.0.0.7"_s
            << QStringList{u"ℹ Нода srv.example → 10.0.0.7"_s};
        QTest::newRow("IPv6 first, then two IPv4")
            << QStringList{u"2001:db8::1"_s, u"10.0.0.8"_s, u"10.0.0.9"_s} << QString()
            << u"10.0.0.8"_s << QStringList{u"ℹ Нода srv.example → 10.0.0.8"_s};
        // An answer without IPv4 addresses is no failure: the domain stays and nothing is logged.
        // A resolver error also keeps the domain but leaves a line, as the last row shows.
        QTest::newRow("IPv6 only: the domain stays, quietly")
            << QStringList{u"2001:db8::1"_s} << QString() << u"srv.example"_s << QStringList();
        QTest::newRow("no address at all")
            << QStringList() << QString() << u"srv.example"_s << QStringList();
        QTest::newRow("the resolver fails")
            << QStringList() << u"Temporary failure in name resolution"_s << u"srv.example"_s
            << QStringList{
                   u"ℹ Нода srv.example: не зарезолвилась заранее (Temporary failure in name resolution), оставляем домен"_s};
    }

    void pinsTheFirstIpv4Answer() {
        QFETCH(QStringList, answer);
        QFETCH(QString, error);
        QFETCH(QString, address);
        QFETCH(QStringList, log);
        FakeNameResolver resolver;
        // A null QString in the table stands for "no error" and is turned into nullopt. Rows must
        // therefore use QString() and not an empty literal, which would be passed on as an error
        // with an empty text.
        resolver.answer(
            u"srv.example"_s,
            {addresses(answer), error.isNull() ? std::nullopt : std::optional<QString>(error)});
        const Json pinned = pin(Json::array({reality(u"srv.example"_s)}), resolver);
        QCOMPARE(realityAddress(pinned, 0), address);
        QCOMPARE(ConfigTest::logLines(), log);
        QCOMPARE(resolver.asked(), QStringList{u"srv.example"_s});
    }

    // A lookup that does not answer in time is abandoned and keeps its domain; the others are
    // not held up by it.
    void slowLookupIsCutOff() {
        FakeNameResolver resolver;
        // The delay of 20000 ms is far beyond the 300 ms limit used below. The address is valid,
        // so finding it in the result would mean the limit was ignored.
        resolver.answer(u"slow.example"_s, {addresses({u"10.0.0.1"_s}), std::nullopt, 20000});
        resolver.answer(u"fast.example"_s, {addresses({u"10.0.0.2"_s})});
        QElapsedTimer clock;
        clock.start();
        const Json pinned = pin(
            Json::array({reality(u"slow.example"_s, u"a"_s), reality(u"fast.example"_s, u"b"_s)}),
            resolver, std::chrono::milliseconds(300));
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(realityAddress(pinned, 0), u"slow.example"_s);
        QCOMPARE(realityAddress(pinned, 1), u"10.0.0.2"_s);
        // Giving up on a lookup also has to abort it in the resolver; leaving it running until it
        // answers is not enough.
        QCOMPARE(resolver.aborted(), QStringList{u"slow.example"_s});
        // The slow domain is reported first although the fast one was answered earlier: the lines
        // follow the order of the outbounds, not the order of completion. The limit in
        // milliseconds is part of the message.
        QCOMPARE(
            ConfigTest::logLines(),
            (QStringList{
                u"ℹ Нода slow.example: не зарезолвилась заранее (нет ответа за 300 мс), оставляем домен"_s,
                u"ℹ Нода fast.example → 10.0.0.2"_s}));
        // A precise timer: never before the limit; far below the slow answer's 20 s.
        QVERIFY2(elapsed >= 300 && elapsed < 10000, qPrintable(QString::number(elapsed)));
    }

    // Without a limit given, a lookup gets three seconds.
    void defaultLimitIsThreeSeconds() {
        FakeNameResolver resolver;
        resolver.answer(u"slow.example"_s, {addresses({u"10.0.0.1"_s}), std::nullopt, 60000});
        QElapsedTimer clock;
        clock.start();
        // Calls pinAddresses directly, because the pin() helper fills in lookupLimit itself. Going
        // through the helper would not show which limit applies when the caller gives none.
        const Json pinned = TestSupport::await(
            XrayOutbound::pinAddresses(Json::array({reality(u"slow.example"_s)}), resolver));
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(realityAddress(pinned, 0), u"slow.example"_s);
        QCOMPARE(
            ConfigTest::logLines(),
            QStringList{
                u"ℹ Нода slow.example: не зарезолвилась заранее (нет ответа за 3000 мс), оставляем домен"_s});
        // The upper bound leaves room for a slow machine but stays below the 60 s of the answer,
        // so waiting for the answer itself would fail the test.
        QVERIFY2(elapsed >= 3000 && elapsed < 30000, qPrintable(QString::number(elapsed)));
    }

    // Every distinct domain is looked up once, and all lookups are under way before the first
    // answer is waited for.
    void lookupsRunSideBySide() {
        FakeNameResolver resolver;
        for (const int i : {1, 2, 3}) {
            // The 200 ms delay keeps each lookup open long enough to overlap with the others, yet
            // is far below the default limit, so none is cut off.
            resolver.answer(u"s%1.example"_s.arg(i),
                            {addresses({u"10.0.0.%1"_s.arg(i)}), std::nullopt, 200});
        }
        // s1.example stands at positions 0 and 2. One lookup has to serve both, so four outbounds
        // lead to three questions, in the order the names first appear.
        const Json pinned =
            pin(Json::array({reality(u"s1.example"_s, u"a"_s), reality(u"s2.example"_s, u"b"_s),
                             reality(u"s1.example"_s, u"c"_s), reality(u"s3.example"_s, u"d"_s)}),
                resolver);
        QCOMPARE(resolver.asked(),
                 (QStringList{u"s1.example"_s, u"s2.example"_s, u"s3.example"_s}));
        // Lookups made one after the other would peak at 1. Three means that all of them were
        // started before any was finished.
        QCOMPARE(resolver.peakPending(), 3);
        QCOMPARE(realityAddress(pinned, 0), u"10.0.0.1"_s);
        QCOMPARE(realityAddress(pinned, 1), u"10.0.0.2"_s);
        QCOMPARE(realityAddress(pinned, 2), u"10.0.0.1"_s);
        QCOMPARE(realityAddress(pinned, 3), u"10.0.0.3"_s);
        QVERIFY(resolver.aborted().isEmpty());
    }

    // Input without outbounds comes back unchanged and logs nothing. The object stands for a value
    // that is not a list, which has to be passed through as well.
    void nothingToPin() {
        COMPARE_JSON(pin(Json::array()), Json::array());
        COMPARE_JSON(pin(Json::object()), Json::object());
        QCOMPARE(ConfigTest::logLines(), QStringList());
    }
};

// Runs the tests under a QCoreApplication, which provides the event handling that timers and
// coroutines need without any GUI. The moc file is included below because the class with Q_OBJECT
// is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestXrayOutbound)
#include "tst_xray_outbound.moc"
