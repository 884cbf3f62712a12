// The configuration a session start hands to the engine: built with the engine's setup (its
// log file, geo entries left out while the data files are missing) and written as it is. It
// must be byte for byte what the engine writes when it is given the same session's text and
// reads it, replaces its log section and strips its geo rules, with the same log lines.
#include "core_fixture.h"

#include "features/routing/routing_profile.h"
#include "services/vpn_session.h"
#include "services/xray/geo_assets.h"
#include "services/xray/xray_config_builder.h"
#include "services/xray/xray_desktop_engine.h"
#include "utils/json.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace CoreFixture;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(RoutingSettings)

namespace {

QString b64(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

// Servers of every scheme whose domains are never looked up: the Reality and Hysteria ones,
// which pinning would resolve, are on address literals. Names and the Shadowsocks password
// hold text beyond ASCII and characters JSON escapes.
QList<Profile> servers() {
    const QStringList links = {
        u"vless://id-a@a.example:443?security=tls&sni=a.example#Alpha"_s,
        u"trojan://pw-b@b.example:443?type=ws&path=%2Fq%22b%5C#Beta"_s,
        u"vless://id-r@127.0.0.1:443?security=reality&sni=www.example&pbk=k&sid=ab#Reality"_s,
        u"hy2://auth@127.0.0.2:443?sni=hy.example&obfs=salamander&obfs-password=o#Hy"_s,
        u"ss://"_s + b64("chacha20-ietf-poly1305:пароль \"x\"@ss.example:8388") + u"#Шифр"_s,
        u"vmess://"_s +
            b64(R"({"add":"vm.example","port":443,"id":"id-v","net":"grpc","tls":"tls","ps":"Вм"})"),
        u"tuic://u:p@t.example:443#Tuic"_s,
    };
    QList<Profile> list;
    for (qsizetype i = 0; i < links.size(); ++i) {
        const QString id = u"s1-"_s + QString::number(i);
        const QString name = u"Сервер "_s + QString::number(i);
        list.append(Profile(id, name, ProfileProtocol::vless, u"h"_s, 443, std::nullopt, true,
                            links[i], std::nullopt, name, std::nullopt, u"s1"_s));
    }
    return list;
}

// A provider's profile with geo entries in every place they can be: in site and IP lists
// beside other entries, alone in a list, in any case, and among the domestic DNS domains.
const char* geoProfile = R"json({
    "DirectSites":["domain:a.ru","GEOSITE:category-ru","ext:x.dat:y","Geoip:ru","домен.рф"],
    "DirectIp":["geoip:ru","10.0.0.0/8"],
    "ProxySites":["geosite:google","GeoSite:youtube"],
    "ProxyIp":["GEOIP:us"],
    "BlockSites":["domain:ads.example","geosite:category-ads-all"],
    "BlockIp":["geoip:private"],
    "DomesticDNSIP":"77.88.8.8","RemoteDNSIP":"9.9.9.9",
    "DnsHosts":{"a.example":"1.2.3.4"}})json";

bool holdsGeoEntry(const QByteArray& config) {
    const QByteArray lower = config.toLower();
    return lower.contains("\"geosite:") || lower.contains("\"geoip:") || lower.contains("\"ext:");
}

} // namespace

class TestEngineConfig : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<XrayDesktopEngine> _engine;

    XrayDesktopEngine& engine() {
        if (!_engine) {
            XrayEngineSettings settings;
            settings.appSupportDir = _dir->filePath(u"support"_s);
            settings.coreDir = _dir->filePath(u"core"_s);
            _engine = std::make_unique<XrayDesktopEngine>(settings);
        }
        return *_engine;
    }

private slots:
    void init() {
        _dir = std::make_unique<QTemporaryDir>();
        vpnLogBuffer().clear();
    }
    void cleanup() {
        _engine.reset();
        _dir.reset();
    }

    void builtConfigurationIsWhatTheEngineMakesOfTheText_data() {
        QTest::addColumn<int>("count");    // the first servers of the list
        QTest::addColumn<int>("selected"); // index, -1 for none
        QTest::addColumn<RoutingSettings>("routing");
        QTest::addColumn<QByteArray>("profile"); // "" for none
        QTest::addColumn<bool>("geoReady");
        QTest::addColumn<bool>(
            "geoEntries"); // the configuration has some while the files are there
        const RoutingSettings plain(RoutingMode::subscription, false, false, false);
        const RoutingSettings switches(RoutingMode::subscription, true, true, true);
        const RoutingSettings runet(RoutingMode::ruDirect, true, true, false);
        QTest::newRow("one server, nothing geo, files missing")
            << 1 << -1 << plain << QByteArray() << false << false;
        QTest::newRow("one server, LAN and ads rules, files missing")
            << 1 << -1 << switches << QByteArray() << false << true;
        QTest::newRow("one server, LAN and ads rules, files ready")
            << 1 << -1 << switches << QByteArray() << true << true;
        QTest::newRow("three servers, third selected, Runet-direct, files missing")
            << 3 << 2 << runet << QByteArray() << false << true;
        QTest::newRow("three servers, Runet-direct, files ready")
            << 3 << -1 << runet << QByteArray() << true << true;
        QTest::newRow("every scheme, geo-laden profile, files missing")
            << 7 << 4 << switches << QByteArray(geoProfile) << false << true;
        QTest::newRow("every scheme, geo-laden profile, files ready")
            << 7 << -1 << switches << QByteArray(geoProfile) << true << true;
        QTest::newRow("domestic DNS domains all geo, files missing")
            << 2 << -1 << plain
            << QByteArray(
                   R"json({"DirectSites":["geosite:category-ru","GEOIP:ru"],"DomesticDNSIP":"77.88.8.8"})json")
            << false << true;
        QTest::newRow("profile without global proxy, files missing")
            << 2 << 1 << plain
            << QByteArray(
                   R"json({"GlobalProxy":false,"DirectSites":["geosite:x"],"BlockIp":["1.1.1.1"]})json")
            << false << true;
    }

    void builtConfigurationIsWhatTheEngineMakesOfTheText() {
        QFETCH(int, count);
        QFETCH(int, selected);
        QFETCH(RoutingSettings, routing);
        QFETCH(QByteArray, profile);
        QFETCH(bool, geoReady);
        QFETCH(bool, geoEntries);
        XrayDesktopEngine& e = engine();
        if (geoReady) {
            for (const QString& name : GeoAssets::fileNames()) {
                TestSupport::writeFile(QDir(e.assetsDir()).filePath(name),
                                       QByteArray(GeoAssets::minimumFileSize + 1, 'g'));
            }
        }
        const QList<Profile> list = servers().mid(0, count);
        std::optional<RoutingProfile> routingProfile;
        if (!profile.isEmpty()) {
            routingProfile = RoutingProfile::fromJson(Json::parse(profile.constData()));
        }
        const VpnSession session(
            list, selected >= 0 ? std::optional<QString>(list[selected].id()) : std::nullopt,
            routingProfile, routing);
        const XrayTun tun(CorePlatform::tunSettings());

        // The text read by the engine, as tekoctl and the tests hand it over.
        const QString text = await(buildSessionConfigJson(session, tun));
        await(e.init(text));
        const QByteArray reread = TestSupport::readAll(e.configPath());
        const QStringList rereadLog = logMessages();
        vpnLogBuffer().clear();

        // The start's own path: built once with the engine's setup, written as it is.
        const XrayEngineSetup setup = await(e.prepareConfig());
        QCOMPARE(setup.geoFilesReady, geoReady);
        const QByteArray built = await(buildSessionConfigUtf8(session, tun, setup));
        await(e.initBuilt(built, setup));
        const QByteArray written = TestSupport::readAll(e.configPath());

        QCOMPARE(written, built);
        QCOMPARE(e.configUtf8(), built);
        QCOMPARE(written, reread);
        QCOMPARE(logMessages(), rereadLog);
        // The row shows what it says it does.
        QCOMPARE(holdsGeoEntry(written), geoReady && geoEntries);
        QCOMPARE(holdsGeoEntry(text.toUtf8()), geoEntries);
        const std::string errorLog =
            Json(QDir::toNativeSeparators(e.errorLogPath()).toStdString()).dump();
        QVERIFY(written.contains(QByteArray::fromStdString(errorLog)));
    }
};

QTEST_GUILESS_MAIN(TestEngineConfig)
#include "tst_engine_config.moc"
