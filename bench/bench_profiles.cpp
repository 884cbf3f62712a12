// Share-link parsing and the profile list's save on subscription-sized inputs.
#include "features/profiles/profile_factory.h"
#include "features/profiles/profile_repository.h"
#include "storage/kv_store.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <unistd.h>

#include <chrono>
#include <thread>

#include <benchmark/benchmark.h>

namespace {

QString base64(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

// One link of each scheme per round, about 300 characters each, all distinct.
QString linkBody(int count) {
    QString body;
    for (int i = 0; i < count; ++i) {
        const QString n = QString::number(i);
        const QString uuid = QStringLiteral("0f3c8a52-7d1e-4b6a-9e2f-%1").arg(i, 12, 10, QLatin1Char('0'));
        const QString name = QStringLiteral("#%F0%9F%87%A9%F0%9F%87%AA%20Germany%20") + n;
        switch (i % 6) {
        case 0:
            body += QStringLiteral("vless://") + uuid + QStringLiteral("@de") + n +
                    QStringLiteral(".example.com:443?type=tcp&security=reality&pbk=Lz7mQhT1y0vHkQ0bE0Kx1FQb2mPqYxw3n7s9VbJ4s3c"
                                   "&fp=chrome&sni=www.example-cdn.com&sid=6ba85179e30d4fc2&spx=%2F&flow=xtls-rprx-vision") + name;
            break;
        case 1:
            body += QStringLiteral("trojan://pass") + n + QStringLiteral("word@10.0.") + QString::number(i % 250) +
                    QStringLiteral(".1:8443?security=tls&sni=trojan.example.net&type=ws&host=trojan.example.net"
                                   "&path=%2Fws%3Fed%3D2048&alpn=h2%2Chttp%2F1.1&fp=firefox") + name;
            break;
        case 2:
            body += QStringLiteral("hy2://hysteria-password-") + n + QStringLiteral("@hy") + n +
                    QStringLiteral(".example.org:443?sni=hy.example.org&obfs=salamander&obfs-password=obfs-secret-")
                    + n + QStringLiteral("&insecure=0&pinSHA256=deadbeefdeadbeefdeadbeefdeadbeef") + name;
            break;
        case 3:
            body += QStringLiteral("tuic://") + uuid + QStringLiteral(":tuic-password@tuic") + n +
                    QStringLiteral(".example.com:443?congestion_control=bbr&udp_relay_mode=native&alpn=h3"
                                   "&sni=tuic.example.com&allow_insecure=0&disable_sni=0") + name;
            break;
        case 4:
            body += QStringLiteral("ss://") + base64("chacha20-ietf-poly1305:shadowsocks-password-" + n.toUtf8()) +
                    QStringLiteral("@ss") + n + QStringLiteral(".example.com:8388/?plugin=v2ray-plugin%3Bmode%3Dwebsocket"
                                                               "%3Bhost%3Dss.example.com%3Bpath%3D%2Fss%3Btls") + name;
            break;
        default:
            body += QStringLiteral("vmess://") +
                    base64(QStringLiteral(R"({"v":"2","ps":"VMess server %1","add":"vm%1.example.com","port":"443",)"
                                          R"("id":"%2","aid":"0","scy":"auto","net":"ws","type":"none",)"
                                          R"("host":"vm.example.com","path":"/vmess","tls":"tls","sni":"vm.example.com"})")
                               .arg(n, uuid)
                               .toUtf8());
            break;
        }
        body += QStringLiteral("\r\n");
    }
    return body;
}

void fromAllKeys(benchmark::State& state, const QString& body, qsizetype expected) {
    for (auto _ : state) {
        const QList<Profile> profiles = ProfileFactory::fromAllKeys(body);
        if (profiles.size() != expected) {
            state.SkipWithError("wrong profile count");
            break;
        }
        benchmark::DoNotOptimize(profiles.constData());
    }
    state.SetBytesProcessed(state.iterations() * body.size() * 2);
    state.counters["links"] = double(expected);
    state.counters["MB"] = double(body.toUtf8().size()) / 1e6;
}

void BM_FromAllKeys_Lines(benchmark::State& state) {
    const QString body = linkBody(int(state.range(0)));
    fromAllKeys(state, body, state.range(0));
}

void BM_FromAllKeys_Base64(benchmark::State& state) {
    QString body = base64(linkBody(int(state.range(0))).toUtf8());
    for (qsizetype at = 76; at < body.size(); at += 77) {
        body.insert(at, QLatin1Char('\n'));
    }
    fromAllKeys(state, body, state.range(0));
}

// Shadowsocks links of the older form only (everything up to the name in Base64), as some
// providers still write them.
void BM_FromAllKeys_LegacyShadowsocks(benchmark::State& state) {
    QString body;
    for (int i = 0; i < int(state.range(0)); ++i) {
        const QByteArray n = QByteArray::number(i);
        body += QStringLiteral("ss://") + base64("chacha20-ietf-poly1305:password-" + n + "@ss" + n + ".example.net:8388") +
                QStringLiteral("#Server%20") + QString::fromLatin1(n) + QLatin1Char('\n');
    }
    fromAllKeys(state, body, state.range(0));
}
BENCHMARK(BM_FromAllKeys_LegacyShadowsocks)->Arg(10000)->Unit(benchmark::kMillisecond);

// A subscription refresh: the new list goes in at the old one's place and is saved. With
// `settled`, one save at a time, as a refresh happens: the disk has written back everything
// before each save, so the figure is not the loop's sustained write-back rate.
void replaceAndSave(benchmark::State& state, bool settled) {
    QTemporaryDir dir;
    const auto store = KvStore::open(dir.filePath(QStringLiteral("teko_store.json")), {});
    const QString sub = QStringLiteral("s1a47e90b3");
    ProfileFactory::Origin origin;
    origin.subscriptionId = sub;
    origin.subscriptionUrl = QStringLiteral("https://example.com/sub");
    const QList<Profile> first = ProfileFactory::fromAllKeys(linkBody(int(state.range(0))), origin);
    origin.expiresAt = QDateTime::currentDateTimeUtc();
    const QList<Profile> second = ProfileFactory::fromAllKeys(linkBody(int(state.range(0))), origin);
    ProfileRepository repository(*store);
    bool flip = false;
    for (auto _ : state) {
        // Alternate between two lists so every save really writes. A refresh hands over the
        // list it has just built: a list of its own, moved in.
        state.PauseTiming();
        QList<Profile> fresh = flip ? first : second;
        fresh.detach();
        if (settled) {
            ::sync();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        state.ResumeTiming();
        repository.replaceForSubscription(sub, std::move(fresh));
        flip = !flip;
    }
    state.counters["profiles"] = double(first.size());
}

void BM_ReplaceForSubscriptionAndSave(benchmark::State& state) {
    replaceAndSave(state, false);
}

void BM_ReplaceForSubscriptionAndSave_Settled(benchmark::State& state) {
    replaceAndSave(state, true);
}

// A start with a large list: the store file read and the list decoded.
void BM_OpenStoreAndLoadProfiles(benchmark::State& state) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("teko_store.json"));
    {
        const auto store = KvStore::open(file, {});
        ProfileFactory::Origin origin;
        origin.subscriptionId = QStringLiteral("s1a47e90b3");
        origin.subscriptionUrl = QStringLiteral("https://example.com/sub");
        ProfileRepository(*store).replaceAll(ProfileFactory::fromAllKeys(linkBody(int(state.range(0))), origin));
    }
    for (auto _ : state) {
        const auto store = KvStore::open(file, {});
        ProfileRepository repository(*store);
        if (repository.getAll().size() != state.range(0)) {
            state.SkipWithError("wrong profile count");
            break;
        }
    }
}

} // namespace

BENCHMARK(BM_FromAllKeys_Lines)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromAllKeys_Base64)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceForSubscriptionAndSave)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenStoreAndLoadProfiles)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceForSubscriptionAndSave_Settled)->Arg(10000)->Iterations(12)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
