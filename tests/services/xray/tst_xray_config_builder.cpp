// Whole core configurations: the server loop and its log lines, inbounds, fixed outbounds,
// the balancer for several servers, DNS and rule order for the routing shapes, and the session
// entry point that pins addresses and writes the text.
#include "config/build_settings.h"
#include "config_test_support.h"
#include "platform/core_platform.h"
#include "services/vpn_session.h"
#include "services/xray/geo_assets.h"
#include "services/xray/xray_config_builder.h"
#include "services/xray/xray_outbound.h"
#include "task_wait.h"
#include "utils/errors.h"

#include <QCoroTask>
#include <QTest>

#include <map>

using namespace Qt::StringLiterals;
using ConfigTest::server;

// Lets RoutingSettings be a column of the data tables and be fetched from them. The macro has to
// stand at global scope, hence its place ahead of the unnamed namespace.
Q_DECLARE_METATYPE(RoutingSettings)

namespace {

// Three links of different schemes that each give an outbound; the tests count on that when they
// number tags and probes.
const QString linkA = u"vless://id-a@a.example:443?security=tls&sni=a.example"_s;
const QString linkB = u"trojan://pw-b@b.example:443"_s;
const QString linkC = u"hy2://pw-c@c.example:443"_s;

// Fixed values, so that the expected JSON is the same on whatever system the tests run. In the
// order given they become name, mtu, gateway, dns, autoSystemRoutingTable and
// autoSystemWfpBlockLeak of the tun inbound.
XrayTun windowsTun() {
    return CorePlatform::TunSettings{u"TekoVPN"_s,         1500,
                                     {u"172.19.0.1/30"_s}, {u"1.1.1.1"_s},
                                     {u"0.0.0.0/0"_s},     {u"dns"_s, u"misconfigtun"_s}};
}

QList<Profile> threeServers() {
    // The ids become the outbound tags, so "s1-a" here is what rules, selectors and builtTags()
    // name later. Tests that need fewer servers cut the list with mid().
    return {server(u"s1-a"_s, u"Alpha"_s, linkA), server(u"s1-b"_s, u"Beta"_s, linkB),
            server(u"s1-c"_s, u"Gamma"_s, linkC)};
}

Json build(QList<Profile> servers, std::optional<QString> selectedId = std::nullopt,
           RoutingSettings routing = {}, std::optional<RoutingProfile> profile = std::nullopt) {
    // The builder is gone once this returns, so tests that also ask for builtTags() create one
    // themselves. A StateError from build() passes through to the caller.
    XrayConfigBuilder builder(std::move(profile), std::move(selectedId), std::move(servers),
                              std::move(routing), windowsTun());
    return builder.build();
}

Json outboundOf(const QString& link, const QString& tag) {
    // The result is dereferenced unchecked, so the link must be one that gives an outbound.
    return *XrayOutbound::fromLink(link, tag);
}

QStringList tagsOf(const Json& list) {
    QStringList tags;
    for (const Json& item : list) {
        tags.append(QString::fromStdString(item.value("tag", std::string("<none>"))));
    }
    return tags;
}

// The rule that ties a probe inbound to its server: index 2 and "s1-c" give inboundTag ["probe-2"]
// and outboundTag "s1-c".
Json probeRule(int index, const char* tag) {
    Json rule = Json::object();
    rule["inboundTag"] = Json::array({"probe-" + std::to_string(index)});
    rule["outboundTag"] = tag;
    return rule;
}

// The message of the StateError the task ends with ("" when it ends normally). QCoro's waitFor
// never returns for a task that throws, so the error is caught inside a coroutine.
QCoro::Task<QString> stateErrorOf(QCoro::Task<QString> task) {
    // The task's exception comes out of co_await, so that has to stand inside the try. Only
    // StateError is turned into text; another type would leave this coroutine as an exception.
    try {
        co_await task;
    } catch (const StateError& error) {
        co_return error.message();
    }
    co_return QString();
}

// Share links over every scheme, transport and security, with text that the writer must
// escape or replace (quotes, backslashes, control characters, non-ASCII, an unpaired
// surrogate), JSON objects in links, and links that give no outbound or throw in between.
QStringList mixedLinks() {
    // Percent-escaped because they go into URLs: the awkward characters appear only once a link is
    // parsed. In the vmess body below the same texts stand as they are, percent signs included,
    // since that part is JSON and not a URL.
    const QStringList tricky = {u"plain"_s,
                                u"q%22uo%5Cte"_s,
                                u"ctl%01%1F%7F"_s,
                                u"%D0%A0%D1%83%D0%BD%D0%B5%D1%82"_s,
                                u"%F0%9F%87%A9%F0%9F%87%AA"_s,
                                u"tab%09nl%0A"_s};
    const QStringList transports = {u"tcp"_s,         u"ws"_s, u"grpc"_s, u"xhttp"_s,
                                    u"httpupgrade"_s, u"h2"_s, u"kcp"_s};
    const QStringList securities = {u"none"_s, u"tls"_s, u"reality"_s};
    QStringList links;
    int n = 0;
    for (const QString& transport : transports) {
        for (const QString& security : securities) {
            // Seven transports with three securities make 21 rounds, which walk through the six
            // texts again and again: n = 7 takes tricky[1].
            const QString text = tricky[n % tricky.size()];
            const QString query =
                u"type="_s + transport + u"&security="_s + security + u"&sni=sni-"_s + text +
                u"&host=h-"_s + text + u"&path=%2F"_s + text + u"&alpn=h2,,http%2F1.1"_s +
                u"&fp=chrome&pbk=k"_s + text + u"&sid=ab&spx=%2F&headerType=http&mode=multi"_s +
                u"&serviceName=svc-"_s + text + u"&flow=xtls-rprx-vision&allowInsecure=1"_s;
            // The position in this list matters: the tree test names server i "s-i" and finds its
            // link again by that number. Each round adds two, so round n fills positions 2n and 2n
            // + 1.
            links.append(u"vless://id-"_s + text + u"@v"_s + QString::number(n) +
                         u".example:443?"_s + query + u"#n"_s);
            links.append(u"trojan://pw-"_s + text + u"@10.0.0."_s + QString::number(n) +
                         u":8443?"_s + query);
            ++n;
        }
    }
    // Three more links for each of the six texts, 18 in all, so that passwords and server names of
    // the other schemes carry them too.
    for (const QString& text : tricky) {
        links.append(u"hy2://auth-"_s + text + u"@hy.example:443?sni=s-"_s + text +
                     u"&obfs=salamander&obfs-password=o-"_s + text + u"&alpn=h3,h2&insecure=1"_s);
        links.append(u"ss://aes-256-gcm:pw-"_s + text + u"@ss.example:8388#x"_s);
        // The path holds an escaped quote and backslash, "é" and an unpaired surrogate.
        const QByteArray body =
            "{\"add\":\"vm.example\",\"port\":443,\"id\":\"id-" + text.toUtf8() +
            "\",\"net\":\"ws\",\"path\":\"\\/p\\\"\\\\\\u00e9\\ud83c\",\"tls\":\"tls\","
            "\"alpn\":\"h2,h3\",\"scy\":\"\"}";
        // The JSON is encoded from its UTF-8 bytes, and Base64 is plain ASCII, so fromLatin1()
        // loses nothing.
        links.append(u"vmess://"_s + QString::fromLatin1(body.toBase64()));
    }
    // JSON objects in links: floating-point numbers, null, nesting, escapes; one is no object.
    links.append(u"vless://"
                 u"id@x.example:443?type=xhttp&extra=%7B%22f%22%3A1.5e-7%2C%22n%22%3Anull%2C%22u%"
                 u"22%3A18446744073709551615%2C"
                 "%22o%22%3A%7B%22a%22%3A%5B1%2C-2%2C%22%5Cu00e9%5Cn%22%5D%7D%7D"_s);
    links.append(
        u"hy2://p@h.example:443?fm=%7B%22udp%22%3A%5B%7B%22type%22%3A%22x%22%2C%22v%22%3A%5B%5D%2C%22e%22%3A%7B%7D%7D%5D%7D"_s);
    links.append(u"vless://id@x.example:443?type=xhttp&extra=%5B1%5D"_s);
    // No outbound, or a throw, between the others.
    links.append(u"tuic://u:p@t.example:443"_s);
    // %ZZ is not a valid escape, so parsing this link fails part-way, while the one before is well
    // formed but of a scheme that gives no outbound.
    links.append(u"vless://id@x.example:443?sni=%ZZ"_s);
    links.append(u"vmess://not-base64!"_s);
    // 42 links from the transports, 18 from the texts and six single ones: 66.
    return links;
}

// A routing profile with entries the builder leaves out, text to escape and a host named twice.
Json richRoutingProfile() {
    Json rich = Json::object();
    rich["DirectSites"] =
        Json::array({"domain:a.ru", " ", "ext:x.dat:y", "#c", "домен.рф", "geoip:ru"});
    rich["DirectIp"] = Json::array({"10.0.0.0/8", " "});
    // A quote, a backslash and a control character each have to be escaped in the final text.
    rich["ProxySites"] = Json::array({"q\"uote", "back\\slash", "ctl\x01"});
    // A single text where the other keys have a list; a profile may use either form, and both have
    // to reach the rules.
    rich["ProxyIp"] = "1.2.3.0/24";
    rich["BlockSites"] = "geosite:category-ads";
    rich["DomesticDNSIP"] = "77.88.8.8";
    rich["RemoteDNSIP"] = "9.9.9.9";
    // Host values also come as text or as a list of one.
    rich["DnsHosts"] = {{"a.example", "1.2.3.4"},
                        {"b.example", Json::array({"5.6.7.8"})},
                        {"é.example", "9.9.9.9"},
                        {"a.example", "4.3.2.1"}};
    return rich;
}

// Library values of every kind: numbers of each kind, null, empty containers, escapes, text
// that is not UTF-8.
std::map<std::string, Json> libraryValues() {
    // The map's keys serve twice: as the names of the data rows and, in the test itself, to find
    // the value again.
    std::map<std::string, Json> rows;
    // The ends of the integer types are here on purpose: 18446744073709551615 fits only an
    // unsigned 64-bit number and -9223372036854775808 only a signed one, so a tree with a single
    // integer type would lose one of them.
    rows["numbers"] =
        Json::parse("[0,-1,9223372036854775807,-9223372036854775808,18446744073709551615,"
                    "1.5,-0.0,1e300,2.5e-7,100.0]");
    rows["literals and empty containers"] =
        Json::parse("{\"o\":{},\"a\":[],\"n\":null,\"t\":true,\"f\":false,\"s\":\"\",\"nested\":{"
                    "\"o\":{\"a\":[[],{}]}}}");
    Json escapes = Json::object();
    escapes["k\"ey\\"] = "q\" \\ / \b\f\n\r\t \x01\x1f \x7f";
    escapes["Рунет"] = "🇩🇪";
    // An empty key is legal JSON and must be written as such, not skipped.
    escapes[""] = "empty key";
    rows["keys and text to escape"] = escapes;
    // Built from raw bytes because Json::parse would refuse them; the value itself can hold them,
    // and it is the writing that has to cope.
    Json invalid = Json::array();
    for (const char* bytes :
         {"\xff", "a\xc3", "\xc0\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "ok\xe2\x82"}) {
        invalid.push_back(std::string(bytes));
    }
    // The bad byte stands in a key here, since keys and values both have to be repaired on output.
    invalid.push_back(Json::object({{"\xff key", "v"}}));
    rows["not UTF-8"] = invalid;
    return rows;
}

} // namespace

// Most tests feed server profiles and routing settings to XrayConfigBuilder and compare the JSON
// it gives, in order and in full where order matters. A second group holds the text writer and
// JsonTree against the JSON library's own dump, and the last group goes through the session
// functions, which also resolve addresses. Expected outbounds come from XrayOutbound::fromLink, so
// that these tests judge the assembly and not the parsing of links.
class TestXrayConfigBuilder : public QObject {
    Q_OBJECT

private slots:
    // Several tests compare the log as a whole, so lines from the test before must be gone.
    void init() { vpnLogBuffer().clear(); }

    void oneServerConfiguration() {
        Json expected = ConfigTest::json(R"json({
            "log":{"loglevel":"warning"},
            "dns":{"servers":["1.1.1.1"],"queryStrategy":"UseIPv4"},
            "inbounds":[
                {"tag":"tun-in","port":0,"protocol":"tun",
                 "settings":{"name":"TekoVPN","mtu":1500,"gateway":["172.19.0.1/30"],"dns":["1.1.1.1"],
                    "autoSystemRoutingTable":["0.0.0.0/0"],"autoSystemWfpBlockLeak":["dns","misconfigtun"]},
                 "sniffing":{"enabled":true,"destOverride":["http","tls","quic"],"routeOnly":true}},
                {"tag":"probe-0","listen":"127.0.0.1","port":10900,"protocol":"http"}],
            "outbounds":[
                "server",
                {"tag":"direct","protocol":"freedom","streamSettings":{"sockopt":{"domainStrategy":"UseIPv4"}}},
                {"tag":"block","protocol":"blackhole"},
                {"tag":"dns-out","protocol":"dns"}],
            "routing":{"domainStrategy":"AsIs","rules":[
                {"inboundTag":["probe-0"],"outboundTag":"s1-a"},
                {"inboundTag":["tun-in"],"port":"53","outboundTag":"dns-out"},
                {"ip":["geoip:private"],"outboundTag":"direct"},
                {"domain":["domain:local","domain:lan","domain:home.arpa","full:localhost"],"outboundTag":"direct"},
                {"network":"tcp,udp","outboundTag":"s1-a"}]},
            "stats":{},
            "policy":{"system":{"statsInboundUplink":true,"statsInboundDownlink":true}},
            "metrics":{"listen":"127.0.0.1:10813"}})json");
        // The text "server" only holds the place in the array; it is replaced by what the link
        // gives on its own.
        expected["outbounds"][0] = outboundOf(linkA, u"s1-a"_s);

        // Made here rather than through build(), because builtTags() is asked of the same builder
        // after it has built.
        XrayConfigBuilder builder(std::nullopt, std::nullopt,
                                  {server(u"s1-a"_s, u"Alpha"_s, linkA)}, RoutingSettings(),
                                  windowsTun());
        COMPARE_JSON(builder.build(), expected);
        QCOMPARE(builder.builtTags(), QStringList{u"s1-a"_s});
        QCOMPARE(ConfigTest::logLines(), QStringList());
    }

    void twoServersUseTheBalancer() {
        const Json profile = ConfigTest::json(R"json({"ProxySites":["domain:p.example"]})json");
        const Json config = build(threeServers().mid(0, 2), std::nullopt, RoutingSettings(),
                                  RoutingProfile::fromJson(profile));

        // Every built server is in the selector, and without a selection the first one is the
        // fallback.
        COMPARE_JSON(config["routing"]["balancers"], ConfigTest::json(R"json([{"tag":"auto",
            "selector":["s1-a","s1-b"],"strategy":{"type":"leastPing"},"fallbackTag":"s1-a"}])json"));
        Json observatory = ConfigTest::json(R"json({"subjectSelector":["s1-a","s1-b"],"probeURL":"",
            "probeInterval":"3m","enableConcurrency":true})json");
        // The address comes from the build settings, so it is read from there instead of being
        // repeated in the expected text.
        observatory["probeURL"] = BuildSettings::value(BuildSettings::connectivityCheck);
        COMPARE_JSON(config["observatory"], observatory);
        COMPARE_JSON(config["api"], ConfigTest::json(R"json({"tag":"api","listen":"127.0.0.1:10815",
            "services":["RoutingService"]})json"));
        // The servers come before the fixed outbounds: the core sends traffic that no rule matches
        // to the first outbound, which must therefore be a server.
        QCOMPARE(tagsOf(config["outbounds"]),
                 (QStringList{u"s1-a"_s, u"s1-b"_s, u"direct"_s, u"block"_s, u"dns-out"_s}));
        QCOMPARE(tagsOf(config["inbounds"]),
                 (QStringList{u"tun-in"_s, u"probe-0"_s, u"probe-1"_s}));

        const Json& rules = config["routing"]["rules"];
        // The first matching rule wins, so the probe rules lead; behind a wider rule, a probe
        // could measure another way than the server it belongs to.
        COMPARE_JSON(rules[0], probeRule(0, "s1-a"));
        COMPARE_JSON(rules[1], probeRule(1, "s1-b"));
        // Proxied sites and everything else go to the balancer.
        COMPARE_JSON(
            rules[rules.size() - 2],
            ConfigTest::json(R"json({"domain":["domain:p.example"],"balancerTag":"auto"})json"));
        // With two servers the last rule names a balancerTag; with one it would be an outboundTag,
        // as in oneServerConfiguration().
        COMPARE_JSON(rules.back(),
                     ConfigTest::json(R"json({"network":"tcp,udp","balancerTag":"auto"})json"));
        // Top-level keys in their order, the balancer's sections in between.
        QStringList keys;
        // The JSON type keeps keys in the order they were set, so walking it shows the order they
        // will have in the text.
        for (const auto& [key, value] : config.items()) {
            keys.append(QString::fromStdString(key));
        }
        QCOMPARE(keys,
                 (QStringList{u"log"_s, u"dns"_s, u"inbounds"_s, u"outbounds"_s, u"routing"_s,
                              u"observatory"_s, u"api"_s, u"stats"_s, u"policy"_s, u"metrics"_s}));
    }

    void selectedServerComesFirst() {
        const Json config = build(threeServers(), u"s1-c"_s);
        // Choosing a server moves only its outbound to the front; the other two keep their order
        // behind it.
        QCOMPARE(tagsOf(config["outbounds"]), (QStringList{u"s1-c"_s, u"s1-a"_s, u"s1-b"_s,
                                                           u"direct"_s, u"block"_s, u"dns-out"_s}));
        const Json& balancer = config["routing"]["balancers"][0];
        // The selection shows here and in the outbound order, while the selector keeps the order
        // in which the servers were given.
        QCOMPARE(balancer["fallbackTag"].get<std::string>(), "s1-c");
        COMPARE_JSON(balancer["selector"], ConfigTest::json(R"json(["s1-a","s1-b","s1-c"])json"));
        COMPARE_JSON(config["observatory"]["subjectSelector"], balancer["selector"]);
        // Probes keep server order: probe-2 on 10902 reaches the third server.
        COMPARE_JSON(
            config["inbounds"][3],
            ConfigTest::json(
                R"json({"tag":"probe-2","listen":"127.0.0.1","port":10902,"protocol":"http"})json"));
        // Probe numbers do not move with the selection either, so number 2 still means the third
        // profile.
        COMPARE_JSON(config["routing"]["rules"][2], probeRule(2, "s1-c"));
        // Choosing a server does not bypass the balancer: the rest of the traffic still goes to
        // "auto".
        COMPARE_JSON(config["routing"]["rules"].back(),
                     ConfigTest::json(R"json({"network":"tcp,udp","balancerTag":"auto"})json"));
    }

    void selectionOfAServerThatWasNotBuilt_data() {
        // Counts the usable servers; the test adds one more that gives no outbound and selects
        // that one.
        QTest::addColumn<int>("servers");
        QTest::addColumn<QByteArray>("finalRule");
        QTest::newRow("two servers: the balancer falls back to the first")
            << 2 << QByteArray(R"json({"network":"tcp,udp","balancerTag":"auto"})json");
        QTest::newRow("one server: straight to it")
            << 1 << QByteArray(R"json({"network":"tcp,udp","outboundTag":"s1-a"})json");
    }

    void selectionOfAServerThatWasNotBuilt() {
        QFETCH(int, servers);
        QFETCH(QByteArray, finalRule);
        QList<Profile> list = threeServers().mid(0, servers);
        // Added after the cut, so the list holds one profile more than the row says. In the row
        // with 1 the builder gets two profiles but builds one, and what was built decides about
        // the balancer.
        list.append(server(u"s1-t"_s, u"Tuic"_s, u"tuic://u:p@t.example:443"_s));
        const Json config = build(list, u"s1-t"_s);
        QCOMPARE(tagsOf(config["outbounds"]).first(), u"s1-a"_s);
        COMPARE_JSON(config["routing"]["rules"].back(), Json::parse(finalRule));
        // The one-server row has no balancers, and reading an absent key from a const Json is not
        // allowed.
        if (servers > 1) {
            QCOMPARE(config["routing"]["balancers"][0]["fallbackTag"].get<std::string>(), "s1-a");
        }
    }

    void oneSelectedServerIsTheTarget() {
        // The selection names the server that would be used anyway, so it must change nothing: a
        // direct rule and no balancer sections.
        const Json config = build({server(u"s1-b"_s, u"Beta"_s, linkB)}, u"s1-b"_s);
        COMPARE_JSON(config["routing"]["rules"].back(),
                     ConfigTest::json(R"json({"network":"tcp,udp","outboundTag":"s1-b"})json"));
        QVERIFY(!config.contains("observatory"));
        QVERIFY(!config["routing"].contains("balancers"));
    }

    void unusableServersAreLoggedAndLeftOut() {
        XrayConfigBuilder builder(std::nullopt, std::nullopt,
                                  {server(u"s1-t"_s, u"Tuic"_s, u"tuic://u:p@t.example:443"_s),
                                   server(u"s1-e"_s, u"Empty"_s, QString()),
                                   server(u"s1-x"_s, u"Broken"_s, u"vless://a%zz@x.example:443"_s),
                                   server(u"s1-v"_s, u"Vmess"_s, u"vmess://bm90IGpzb24"_s),
                                   server(u"s1-a"_s, u"Alpha"_s, linkA)},
                                  RoutingSettings(), windowsTun());
        // Four of the five links give no outbound, each for another reason; the build must go on
        // past them and finish with the last one.
        const Json config = builder.build();

        QCOMPARE(builder.builtTags(), QStringList{u"s1-a"_s});
        // Four lines for four left-out servers, but not one each: the broken link gets two, its
        // parse error and the note that it is skipped, while the server with an empty link is
        // passed over without a word.
        QCOMPARE(ConfigTest::logLines(),
                 (QStringList{
                     u"ℹ Сервер «Tuic» пропущен: протокол не поддерживается Xray"_s,
                     u"✗ Сервер «Broken» не разобран: Exception: неверная %-последовательность"_s,
                     u"ℹ Сервер «Broken» пропущен: протокол не поддерживается Xray"_s,
                     u"ℹ Сервер «Vmess» пропущен: протокол не поддерживается Xray"_s,
                 }));
        // With one server built there is no balancer, and probe-0 belongs to that server.
        QVERIFY(!config.contains("api"));
        QCOMPARE(tagsOf(config["inbounds"]), (QStringList{u"tun-in"_s, u"probe-0"_s}));
        // Probes are numbered by the servers built, not by those given: Alpha is fifth in the list
        // and still gets probe-0.
        COMPARE_JSON(config["routing"]["rules"][0], probeRule(0, "s1-a"));

        // A second build starts its tags afresh.
        builder.build();
        // Tags kept from the first build would make this list hold "s1-a" twice.
        QCOMPARE(builder.builtTags(), QStringList{u"s1-a"_s});
    }

    void noUsableServerIsAnError() {
        XrayConfigBuilder builder(std::nullopt, std::nullopt,
                                  {server(u"s1-t"_s, u"Tuic"_s, u"tuic://u:p@t.example:443"_s)},
                                  RoutingSettings(), windowsTun());
        // Caught by hand because the message is compared as well as the type; QFAIL ends the test
        // if build() returns.
        try {
            builder.build();
            QFAIL("no error raised");
        } catch (const StateError& error) {
            QCOMPARE(error.message(), u"Ни один сервер не удалось собрать для Xray"_s);
        }
        // No servers at all ends in the same kind of error as servers that are all unusable.
        QVERIFY_THROWS_EXCEPTION(StateError, build({}));
    }

    // DNS and the rules after the probe rules, for the routing shapes.
    void routing_data() {
        // Each row gives the settings and perhaps a subscription profile, then the DNS section,
        // the domain strategy and the rules expected of them. The tested configuration has a
        // single server, "s1-a", so its tag is the target wherever traffic is proxied.
        QTest::addColumn<RoutingSettings>("routing");
        QTest::addColumn<QByteArray>("profile"); // "" for none
        QTest::addColumn<QByteArray>("dns");
        QTest::addColumn<QString>("domainStrategy");
        QTest::addColumn<QByteArray>("rules"); // after the probe rule

        // Mode first, then three switches, here all off, so the first row shows the bare minimum:
        // the DNS rule and the final one.
        const RoutingSettings plain(RoutingMode::subscription, false, false, false);
        const QByteArray plainDns = R"json({"servers":["1.1.1.1"],"queryStrategy":"UseIPv4"})json";
        // Catches DNS queries from the tun before the other rules see them, so the core answers
        // them from its own DNS section.
        const QByteArray dnsRule =
            R"json({"inboundTag":["tun-in"],"port":"53","outboundTag":"dns-out"})json";
        // Two rules without brackets around them, meant to be pasted between others; the rows
        // supply the commas.
        const QByteArray lanRules = R"json({"ip":["geoip:private"],"outboundTag":"direct"},
            {"domain":["domain:local","domain:lan","domain:home.arpa","full:localhost"],"outboundTag":"direct"})json";
        // The second server is for the listed domains only: skipFallback keeps it from being asked
        // about other names when the first one fails.
        const QByteArray runetDns = R"json({"servers":["1.1.1.1",{"address":"77.88.8.8","domains":[
                "geosite:category-ru","geosite:yandex","geosite:vk","domain:ru","domain:su","domain:xn--p1ai",
                "domain:by","domain:kz"],"skipFallback":true}],"queryStrategy":"UseIPv4"})json";
        // The domestic DNS server's address goes direct ahead of everything but the DNS rule, so
        // that queries to it do not travel through the proxy.
        const QByteArray runetRules =
            "[" + dnsRule + R"json(,{"ip":["77.88.8.8"],"outboundTag":"direct"},)json" + lanRules +
            R"json(,{"domain":["geosite:category-ru","geosite:yandex","geosite:vk",
                "domain:ru","domain:su","domain:xn--p1ai","domain:by","domain:kz"],"outboundTag":"direct"},
            {"ip":["geoip:ru"],"outboundTag":"direct"},
            {"network":"tcp,udp","outboundTag":"s1-a"}])json";

        QTest::newRow("subscription mode without a profile, switches off")
            << plain << QByteArray() << plainDns << u"AsIs"_s
            << "[" + dnsRule + R"json(,{"network":"tcp,udp","outboundTag":"s1-a"}])json";
        // The order is part of the result: QUIC is blocked first, then LAN goes direct, then ads
        // are blocked, and only then comes the final rule.
        QTest::newRow("subscription mode without a profile, QUIC, LAN and ads")
            << RoutingSettings(RoutingMode::subscription, true, true, true) << QByteArray()
            << plainDns << u"AsIs"_s
            << "[" + dnsRule + R"json(,{"network":"udp","port":"443","outboundTag":"block"},)json" +
                   lanRules +
                   R"json(,{"domain":["geosite:category-ads-all"],"outboundTag":"block"},
                   {"network":"tcp,udp","outboundTag":"s1-a"}])json";
        // The strategy is IPIfNonMatch because of the geoip:ru rule: a name that matches no rule
        // is resolved and its address is tried against them.
        QTest::newRow("Runet-direct mode without a subscription profile")
            << RoutingSettings(RoutingMode::ruDirect, true, false, false) << QByteArray()
            << runetDns << u"IPIfNonMatch"_s << runetRules;
        // Each key of this profile would show if it were used: another final rule, a block rule,
        // another DNS address. The expectation is that of the row above.
        QTest::newRow("Runet-direct mode ignores the subscription profile")
            << RoutingSettings(RoutingMode::ruDirect, true, false, false)
            << QByteArray(
                   R"json({"GlobalProxy":false,"BlockSites":["domain:x"],"RemoteDNSIP":"9.9.9.9"})json")
            << runetDns << u"IPIfNonMatch"_s << runetRules;
        // GlobalProxy comes as the text "false" and the lists as single texts; both must work like
        // a real false and real lists. The final rule then points to "direct", with the proxied
        // entries ahead of it.
        QTest::newRow("profile without global proxy sends the rest direct")
            << plain
            << QByteArray(
                   R"json({"GlobalProxy":"false","ProxySites":"domain:p.example","ProxyIp":"1.2.3.0/24"})json")
            << plainDns << u"AsIs"_s
            << "[" + dnsRule + R"json(,{"domain":["domain:p.example"],"outboundTag":"s1-a"},
                {"ip":["1.2.3.0/24"],"outboundTag":"s1-a"},{"network":"tcp,udp","outboundTag":"direct"}])json";
        // (JSON's "\/" keeps "//" out of the raw strings, where moc would take it for a comment.)
        QTest::newRow("ext: entries, geoip in direct sites, DoH servers, hosts, group listed twice")
            << plain
            << QByteArray(
                   R"json({"DirectSites":["ext:custom.dat:ru","domain:a.ru","EXT:other","geoip:ru"],
                "DirectIp":["10.0.0.0/8"],"BlockSites":"geosite:category-ads","BlockIp":"ext:ip.dat:bad",
                "RouteOrder":"direct,block,direct","DomainStrategy":"IPOnDemand",
                "RemoteDNSType":"DoH","RemoteDNSDomain":"https:\/\/dns.example\/dns-query","RemoteDNSIP":"9.9.9.9",
                "DomesticDNSType":"doh","DomesticDNSDomain":"https:\/\/d.example\/q","DomesticDNSIP":"77.88.8.8",
                "DnsHosts":{"a.example":"1.2.3.4","b.example":["5.6.7.8"]}})json")
            << QByteArray(R"json({"servers":["https:\/\/dns.example\/dns-query",
                {"address":"https:\/\/d.example\/q","domains":["domain:a.ru"],"skipFallback":true}],
                "hosts":{"a.example":"1.2.3.4","b.example":"5.6.7.8"},"queryStrategy":"UseIPv4"})json")
            << u"IPIfNonMatch"_s
            << "[" + dnsRule + R"json(,{"ip":["77.88.8.8"],"outboundTag":"direct"},
                {"domain":["domain:a.ru","geoip:ru"],"outboundTag":"direct"},{"ip":["10.0.0.0/8"],"outboundTag":"direct"},
                {"domain":["geosite:category-ads"],"outboundTag":"block"},{"ip":["ext:ip.dat:bad"],"outboundTag":"block"},
                {"domain":["domain:a.ru","geoip:ru"],"outboundTag":"direct"},{"ip":["10.0.0.0/8"],"outboundTag":"direct"},
                {"network":"tcp,udp","outboundTag":"s1-a"}])json";
        // Both site entries are dropped, and with no domains left the domestic server is not
        // listed. The rule that sends its address direct stays all the same.
        QTest::newRow("direct sites all ext: give no domestic DNS server and no site rule")
            << plain
            << QByteArray(
                   R"json({"DirectSites":["ext:a.dat:x","ext:b.dat:y"],"DomesticDNSIP":"77.88.8.8"})json")
            << plainDns << u"AsIs"_s
            << "[" + dnsRule +
                   R"json(,{"ip":["77.88.8.8"],"outboundTag":"direct"},{"network":"tcp,udp","outboundTag":"s1-a"}])json";
    }

    void routing() {
        QFETCH(RoutingSettings, routing);
        QFETCH(QByteArray, profile);
        QFETCH(QByteArray, dns);
        QFETCH(QString, domainStrategy);
        QFETCH(QByteArray, rules);
        std::optional<RoutingProfile> routingProfile;
        // An empty cell means no profile at all, which is not the same as a profile with default
        // values.
        if (!profile.isEmpty()) {
            routingProfile = RoutingProfile::fromJson(Json::parse(profile));
        }
        const Json config =
            build({server(u"s1-a"_s, u"Alpha"_s, linkA)}, std::nullopt, routing, routingProfile);

        COMPARE_JSON(config["dns"], Json::parse(dns));
        // Not always what the profile says: the row with the ext: entries asks for IPOnDemand and
        // gets IPIfNonMatch.
        QCOMPARE(QString::fromStdString(config["routing"]["domainStrategy"].get<std::string>()),
                 domainStrategy);
        Json expectedRules = Json::parse(rules);
        // The rows list only what follows the probe rule, which is the same for all of them, so it
        // is put in front here.
        expectedRules.insert(expectedRules.begin(), probeRule(0, "s1-a"));
        // Compares the whole list in order, repeats included: a RouteOrder of
        // "direct,block,direct" has to give the direct rules twice, before and after the block
        // rules.
        COMPARE_JSON(config["routing"]["rules"], expectedRules);
    }

    // Without the geo data files the engine strips geo entries; what is left of the Runet-direct
    // routing must still be a configuration the core accepts.
    void runetDirectWithoutGeoFiles() {
        // Not const, because stripGeoRules() edits the configuration in place.
        Json config = build({server(u"s1-a"_s, u"Alpha"_s, linkA)}, std::nullopt,
                            RoutingSettings(RoutingMode::ruDirect, true, true, false));
        GeoAssets::stripGeoRules(config);

        // The domestic server survives because plain domain: entries remain beside the geosite:
        // ones; with geosite: entries alone it would be gone.
        COMPARE_JSON(config["dns"],
                     ConfigTest::json(R"json({"servers":["1.1.1.1",{"address":"77.88.8.8",
            "domains":["domain:ru","domain:su","domain:xn--p1ai","domain:by","domain:kz"],"skipFallback":true}],
            "queryStrategy":"UseIPv4"})json"));
        // Rules made of geo entries alone, such as geoip:private and geoip:ru, disappear whole,
        // while the mixed site rule keeps its five plain domains.
        COMPARE_JSON(config["routing"]["rules"], ConfigTest::json(R"json([
            {"inboundTag":["probe-0"],"outboundTag":"s1-a"},
            {"inboundTag":["tun-in"],"port":"53","outboundTag":"dns-out"},
            {"ip":["77.88.8.8"],"outboundTag":"direct"},
            {"domain":["domain:local","domain:lan","domain:home.arpa","full:localhost"],"outboundTag":"direct"},
            {"domain":["domain:ru","domain:su","domain:xn--p1ai","domain:by","domain:kz"],"outboundTag":"direct"},
            {"network":"tcp,udp","outboundTag":"s1-a"}])json"));
    }

    void tunInboundLeavesOutEmptyLists() {
        // A copy of the usual values, with another name and mtu to show that these are not fixed
        // in the output.
        XrayTun tun = windowsTun();
        tun.name = u"tun9"_s;
        tun.mtu = 1400;
        tun.dns.clear();
        tun.autoSystemWfpBlockLeak.clear();
        // The two cleared lists leave no key behind, not even an empty array. There is no
        // "sniffing" here either: inbound() does not write it.
        COMPARE_JSON(tun.inbound(),
                     ConfigTest::json(R"json({"tag":"tun-in","port":0,"protocol":"tun",
            "settings":{"name":"tun9","mtu":1400,"gateway":["172.19.0.1/30"],"autoSystemRoutingTable":["0.0.0.0/0"]}})json"));
    }

    // The configuration writer must write what the JSON library writes, byte for byte.
    void textIsTheLibrarysCompactForm_data() {
        QTest::addColumn<QByteArray>("value"); // JSON text; "" stands for a whole configuration
        // The test builds the configuration itself for this row, from three servers and with every
        // switch on.
        QTest::newRow("whole configuration") << QByteArray();
        QTest::newRow("non-ASCII as it is")
            << QByteArray(R"json(["Рунет напрямую","🇩🇪 Germany"])json");
        // The line break in the text is harmless, as the value is parsed first and only the parsed
        // form is written.
        QTest::newRow("numbers") << QByteArray(
            R"json([0,-1,9223372036854775807,-9223372036854775808,18446744073709551615,
            1.5,-0.0,1e300,2.5e-7,100.0])json");
        // An empty object, array and text have to come out as {}, [] and "", without being dropped
        // or turned into null.
        QTest::newRow("empty containers and literals")
            << QByteArray(R"json({"o":{},"a":[],"n":null,"t":true,"f":false,"s":""})json");
    }

    void textIsTheLibrarysCompactForm() {
        QFETCH(QByteArray, value);
        const Json json = value.isEmpty()
                              ? build(threeServers(), u"s1-b"_s,
                                      RoutingSettings(RoutingMode::ruDirect, true, true, true))
                              : Json::parse(value.constData());
        // Text and UTF-8 come from two functions, so each is held against the library's own
        // output.
        QCOMPARE(XrayConfigBuilder::toText(json), dumpCompact(json));
        QCOMPARE(XrayConfigBuilder::toUtf8(json), QByteArray::fromStdString(dumpCompactUtf8(json)));
    }

    void textEscapesAndReplacesLikeTheLibrary() {
        Json json = Json::object();
        // The key needs escaping as well, so both places where text is written are covered.
        json[std::string("key \" quote")] = std::string("q\" \\ / \b\f\n\r\t \x01\x1f \x7f end");
        // Special bytes at every place of an eight-byte word, after plain runs.
        Json placed = Json::array();
        // The plain ones are chosen for their codes: "!" and "#" stand right beside the quote, "["
        // and "]" beside the backslash, and the space just after the last control character. A
        // range check that is off by one would escape them or miss their neighbour.
        for (const char* special :
             {"\"", "\\", "\n", "\x1f", "é", "🇩🇪", "\x7f", " ", "!", "#", "[", "]"}) {
            // Offsets 0 to 16 put the special character at each place of the first two words and
            // at the start of the third; with twelve texts that makes 204 strings.
            for (int offset = 0; offset < 17; ++offset) {
                placed.push_back(std::string(size_t(offset), 'a') + special + "tail-of-it");
            }
        }
        json["placed"] = placed;
        // Not UTF-8: a lone byte, a cut sequence, an overlong form, a surrogate, beyond U+10FFFF.
        Json invalid = Json::array();
        for (const char* bytes :
             {"\xff", "a\xc3", "\xc0\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "ok\xe2\x82"}) {
            invalid.push_back(std::string(bytes));
        }
        // Each bad sequence must be replaced just as the library does it, down to the number of
        // replacement characters.
        json["invalid"] = invalid;
        QCOMPARE(XrayConfigBuilder::toText(json), dumpCompact(json));
        QCOMPARE(XrayConfigBuilder::toUtf8(json), QByteArray::fromStdString(dumpCompactUtf8(json)));
    }

    // The tree the configuration is built in writes exactly what the library writes for the
    // value it stands for, over whole configurations of every routing shape.
    void treeTextIsTheLibrarysDumpOfItsValue_data() {
        QTest::addColumn<RoutingSettings>("routing");
        QTest::addColumn<QByteArray>("profile"); // "" for none
        QTest::addColumn<int>("servers");
        const QByteArray richProfile = QByteArray::fromStdString(richRoutingProfile().dump());
        // 1000 stands for all: the list of links is shorter, and the test stops at its end.
        QTest::newRow("every link, subscription profile, every switch")
            << RoutingSettings(RoutingMode::subscription, true, true, true) << richProfile << 1000;
        QTest::newRow("every link, Runet-direct")
            << RoutingSettings(RoutingMode::ruDirect, false, true, false) << QByteArray() << 1000;
        // With a single link the selected id "s-5" is not in the list, so these rows also cover a
        // selection that cannot be met.
        QTest::newRow("one link, no profile, switches off")
            << RoutingSettings(RoutingMode::subscription, false, false, false) << QByteArray() << 1;
        QTest::newRow("one link, profile without global proxy")
            << RoutingSettings()
            << QByteArray(R"json({"GlobalProxy":false,"BlockIp":["1.1.1.1"]})json") << 1;
    }

    void treeTextIsTheLibrarysDumpOfItsValue() {
        QFETCH(RoutingSettings, routing);
        QFETCH(QByteArray, profile);
        QFETCH(int, servers);
        QList<Profile> list;
        const QStringList links = mixedLinks();
        // The number in the tag is the position in links, also where a link before it gives no
        // outbound.
        for (qsizetype i = 0; i < std::min<qsizetype>(servers, links.size()); ++i) {
            list.append(
                server(u"s-"_s + QString::number(i), u"Server "_s + QString::number(i), links[i]));
        }
        std::optional<RoutingProfile> routingProfile;
        if (!profile.isEmpty()) {
            routingProfile = RoutingProfile::fromJson(Json::parse(profile));
        }
        XrayConfigBuilder builder(routingProfile, u"s-5"_s, list, routing, windowsTun());
        // The result holds the tree together with the ids of its root and its outbounds; the ids
        // mean something only with that tree.
        const XrayConfig config = builder.buildTree();
        const Json value = config.tree.toJson(config.root);
        // The library's dump of the converted value is the yardstick. The writer has to match it
        // both from the tree and from the library value.
        QCOMPARE(XrayConfigBuilder::toText(config), dumpCompact(value));
        QCOMPARE(XrayConfigBuilder::toText(value), dumpCompact(value));
        QCOMPARE(XrayConfigBuilder::toUtf8(config),
                 QByteArray::fromStdString(dumpCompactUtf8(value)));
        // The separate outbounds id must point at the very list that stands in the configuration,
        // not at another state of it.
        COMPARE_JSON(value["outbounds"], config.tree.toJson(config.outbounds));
        // Each outbound in the configuration is the one the link gives on its own.
        const Json& outbounds = value["outbounds"];
        for (const Json& outbound : outbounds) {
            const std::string tag = outbound["tag"].get<std::string>();
            // Passes over direct, block and dns-out, which come from no link.
            if (tag.rfind("s-", 0) != 0) {
                continue;
            }
            // Read from the tag and not counted, because left-out servers make gaps and the
            // selected one comes first: "s-12" belongs to links[12] wherever it stands.
            const int index = std::stoi(tag.substr(2));
            COMPARE_JSON(outbound,
                         *XrayOutbound::fromLink(links[index], QString::fromStdString(tag)));
        }
    }

    // Values the tree takes from the library come back unchanged and are written as the
    // library writes them: numbers of each kind, null, empty containers, escapes, text that is
    // not UTF-8.
    void treeHoldsLibraryValues_data() {
        QTest::addColumn<QString>("name");
        // Rows carry only the name, and the test looks the value up again, so the data table need
        // not hold a JSON type.
        for (const auto& row : libraryValues()) {
            QTest::newRow(row.first.c_str()) << QString::fromStdString(row.first);
        }
    }

    void treeHoldsLibraryValues() {
        QFETCH(QString, name);
        // A copy, which it has to be: the map is a temporary and is gone after this statement, so
        // a reference into it would dangle.
        const Json json = libraryValues().at(name.toStdString());
        JsonTree tree;
        const JsonTree::Id root = tree.fromJson(json);
        // (Not COMPARE_JSON: its message would dump text that is not UTF-8, which throws.)
        QVERIFY(tree.toJson(root) == json);
        // Starts with a character of its own, so that a write() that cleared or replaced the
        // buffer would be noticed.
        QByteArray text = "[";
        tree.write(text, root);
        QCOMPARE(text, "[" + QByteArray::fromStdString(
                                 dumpCompactUtf8(json))); // appended to what is there
    }

    // A key set twice keeps its first place and takes the last value, as in the library's
    // objects (hosts of a routing profile may repeat a name).
    void treeKeySetTwiceKeepsItsPlace() {
        JsonTree tree;
        const JsonTree::Id object = tree.object();
        // In the end the order must be a, b, c with the values {}, "3" and false, although "b" was
        // the last one set.
        tree.set(object, "a", tree.string("1"));
        // Later replaced by a text: the array and its element must then no longer appear in the
        // output.
        tree.set(object, "b", tree.arrayOf(tree.integer(2)));
        tree.set(object, "a", tree.object());
        tree.set(object, "c", tree.boolean(false));
        tree.set(object, "b", tree.string("3"));
        // The same assignments in the same order on the library's object, so the library itself
        // says what is right.
        Json expected = Json::object();
        expected["a"] = "1";
        expected["b"] = Json::array({2});
        expected["a"] = Json::object();
        expected["c"] = false;
        expected["b"] = "3";
        COMPARE_JSON(tree.toJson(object), expected);
        QByteArray text;
        tree.write(text, object);
        QCOMPARE(text, QByteArray::fromStdString(dumpCompactUtf8(expected)));
    }

    // ---- the session entry point ----

    void sessionConfigIsPinnedCompactText() {
        // Both servers are on localhost, a name that resolves without a network, so the one
        // difference that decides about pinning is their security.
        const VpnSession session(
            {server(u"s1-r"_s, u"Reality"_s,
                    u"vless://id@localhost:443?security=reality&sni=www.example&pbk=k"_s),
             server(u"s1-t"_s, u"Tls"_s, u"vless://id@localhost:443?security=tls"_s)},
            u"s1-t"_s, std::nullopt, RoutingSettings());
        // A task, as addresses are resolved on the way; the session is a local that outlives the
        // await.
        const QString text = TestSupport::await(buildSessionConfigJson(session));
        const QByteArray utf8 = text.toUtf8();
        const Json config = Json::parse(utf8.constData());
        // Parsing and dumping again gives the same text only if there was no extra white space and
        // the escapes are the library's.
        QCOMPARE(QString::fromStdString(config.dump()), text); // compact

        // The selected TLS server first, keeping its domain; the Reality one pinned.
        const Json& outbounds = config["outbounds"];
        QCOMPARE(outbounds[0]["tag"].get<std::string>(), "s1-t");
        QCOMPARE(outbounds[0]["settings"]["vnext"][0]["address"].get<std::string>(), "localhost");
        QCOMPARE(outbounds[1]["settings"]["vnext"][0]["address"].get<std::string>(), "127.0.0.1");
        // Pinning replaces the address only; the name sent in the handshake must stay the one from
        // the link.
        QCOMPARE(outbounds[1]["streamSettings"]["realitySettings"]["serverName"].get<std::string>(),
                 "www.example");
        QCOMPARE(config["routing"]["balancers"][0]["fallbackTag"].get<std::string>(), "s1-t");
        // The platform's TUN interface.
        Json tunInbound = XrayTun(CorePlatform::tunSettings()).inbound();
        // inbound() leaves sniffing out and the builder adds it, so it is taken from the result to
        // compare the platform's part alone.
        tunInbound["sniffing"] = config["inbounds"][0]["sniffing"];
        COMPARE_JSON(config["inbounds"][0], tunInbound);
        // A single line, for the pinned server; the TLS one kept its name and is not mentioned.
        QCOMPARE(ConfigTest::logLines(), QStringList{u"ℹ Нода localhost → 127.0.0.1"_s});
    }

    // The password of an older Shadowsocks link reaches the core as its Base64 decodes, escaped
    // only where JSON escapes it.
    void shadowsocksPasswordsReachTheConfigurationAsDecoded() {
        // "a%41b" and "100%" are the telling ones: undoing percent escapes after the Base64 would
        // turn the first into "aAb" and trip over the second.
        const QStringList passwords = {u"pa ss"_s, u"p\"q\\r"_s, u"пароль"_s,
                                       u"a%41b"_s, u"100%"_s,    u"🔑<key>"_s};
        QList<Profile> list;
        for (qsizetype i = 0; i < passwords.size(); ++i) {
            // A host number for each server, and the whole user, host and port part inside the
            // Base64, as the older form has it.
            const QByteArray decoded = "aes-256-gcm:" + passwords[i].toUtf8() + "@ss" +
                                       QByteArray::number(i) + ".example:8388";
            list.append(server(u"s-"_s + QString::number(i), u"S"_s,
                               u"ss://"_s + QString::fromLatin1(decoded.toBase64()) + u"#n"_s));
        }
        const VpnSession session(list, std::nullopt, std::nullopt, RoutingSettings());
        // This variant is handed the tun settings and engine setup and gives bytes, so the text
        // has passed the UTF-8 writer.
        const QByteArray utf8 =
            TestSupport::await(buildSessionConfigUtf8(session, windowsTun(), XrayEngineSetup()));
        const Json config = Json::parse(utf8.constData());
        for (qsizetype i = 0; i < passwords.size(); ++i) {
            // Nothing is selected and every link gives an outbound, so outbound i belongs to
            // password i.
            const Json& entry = config["outbounds"][size_t(i)]["settings"]["servers"][0];
            QCOMPARE(QString::fromStdString(entry["password"].get<std::string>()), passwords[i]);
        }
    }

    void sessionWithoutUsableServerFails() {
        const VpnSession session({server(u"s1-t"_s, u"Tuic"_s, u"tuic://u:p@t.example:443"_s)},
                                 std::nullopt, std::nullopt, RoutingSettings());
        // The error has to pass through stateErrorOf(): awaited directly, a task that throws would
        // never return here.
        QCOMPARE(TestSupport::await(stateErrorOf(buildSessionConfigJson(session))),
                 u"Ни один сервер не удалось собрать для Xray"_s);
    }

    void sessionCopyWith() {
        const VpnSession session(threeServers(), u"s1-b"_s, RoutingProfile::runetDirect(),
                                 RoutingSettings(RoutingMode::ruDirect, false, true, false));
        QCOMPARE(session.copyWith().selectedId(), std::optional<QString>(u"s1-b"_s));
        // An empty optional that is passed clears the selection, while leaving the argument out
        // keeps it, as the line above shows. The two must not be merged.
        QCOMPARE(session.copyWith(std::optional<QString>()).selectedId(), std::nullopt);
        const VpnSession changed = session.copyWith(u"s1-c"_s);
        QCOMPARE(changed.selectedId(), std::optional<QString>(u"s1-c"_s));
        // The other three parts must come over unchanged when only the selection is replaced.
        QCOMPARE(changed.profiles(), session.profiles());
        QCOMPARE(changed.routing(), session.routing());
        QVERIFY(changed.routingProfile() == session.routingProfile());
        // Tags are the ids of all profiles in the session, selected or not.
        QCOMPARE(session.tags(), (QSet<QString>{u"s1-a"_s, u"s1-b"_s, u"s1-c"_s}));
    }
};

QTEST_GUILESS_MAIN(TestXrayConfigBuilder)
#include "tst_xray_config_builder.moc"
