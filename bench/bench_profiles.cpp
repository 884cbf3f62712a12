// Share-link parsing and the profile list's save on subscription-sized inputs.
#include "bench_links.h"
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
    const QString body = BenchLinks::everySchemeBody(int(state.range(0)));
    fromAllKeys(state, body, state.range(0));
}

void BM_FromAllKeys_Base64(benchmark::State& state) {
    QString body = BenchLinks::base64(BenchLinks::everySchemeBody(int(state.range(0))).toUtf8());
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
        body += BenchLinks::shadowsocksLegacy(i) + QLatin1Char('\n');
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
    const QList<Profile> first =
        ProfileFactory::fromAllKeys(BenchLinks::everySchemeBody(int(state.range(0))), origin);
    origin.expiresAt = QDateTime::currentDateTimeUtc();
    const QList<Profile> second =
        ProfileFactory::fromAllKeys(BenchLinks::everySchemeBody(int(state.range(0))), origin);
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

// The list's text alone, without the store's write: as the store keeps it (the string
// literal its file holds, written on every change of the list) and as JSON (tekoctl).
void encodeList(benchmark::State& state, QByteArray (*encode)(const QList<Profile>&)) {
    ProfileFactory::Origin origin;
    origin.subscriptionId = QStringLiteral("s1a47e90b3");
    origin.subscriptionUrl = QStringLiteral("https://example.com/sub");
    origin.expiresAt = QDateTime::currentDateTimeUtc();
    const QList<Profile> profiles =
        ProfileFactory::fromAllKeys(BenchLinks::everySchemeBody(int(state.range(0))), origin);
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray text = encode(profiles);
        bytes = text.size();
        benchmark::DoNotOptimize(text.constData());
    }
    state.counters["MB"] = double(bytes) / 1e6;
}

void BM_EncodeStoredList(benchmark::State& state) {
    encodeList(state, &ProfileRepository::encodeLiteral);
}

void BM_EncodeList(benchmark::State& state) {
    encodeList(state, &ProfileRepository::encodeUtf8);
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
        ProfileRepository(*store).replaceAll(
            ProfileFactory::fromAllKeys(BenchLinks::everySchemeBody(int(state.range(0))), origin));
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
BENCHMARK(BM_EncodeStoredList)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeList)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenStoreAndLoadProfiles)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceForSubscriptionAndSave_Settled)
    ->Arg(10000)
    ->Iterations(12)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
