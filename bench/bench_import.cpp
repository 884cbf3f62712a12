// The imports end to end on provider-sized lists: importSubscription (the download from a
// local HTTP server, parsing, applying the servers, writing the store), its refresh, and
// importKey of the same servers pasted as links.
#include "bench_links.h"
#include "services/vpn_service.h"
#include "state/app_state.h"
#include "storage/kv_store.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// A minimal HTTP/1.1 server on the same event loop: one canned answer per connection.
class LocalServer {
public:
    explicit LocalServer(QByteArray body) : _body(std::move(body)) {
        QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n")) {
                        return;
                    }
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nprofile-title: "
                                  "Bench\r\nContent-Length: " +
                                  QByteArray::number(_body.size()) +
                                  "\r\nConnection: close\r\n\r\n" + _body);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        _server.listen(QHostAddress::LocalHost, 0);
    }
    QString url() const {
        return QStringLiteral("http://127.0.0.1:%1/sub").arg(_server.serverPort());
    }

private:
    QByteArray _body;
    QTcpServer _server;
};

template <typename T> QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T>* out) {
    out->emplace(co_await std::move(task));
}

// Runs an import on this event loop until it has its result.
ImportResult runToEnd(QCoro::Task<ImportResult> import) {
    std::optional<ImportResult> result;
    QCoro::Task<> task = capture(std::move(import), &result);
    while (!result) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return std::move(*result);
}

// The store as a first start leaves it: no servers, no subscriptions, nothing selected.
void clearLists(KvStore& store) {
    store.remove(QStringLiteral("saved_profiles"));
    store.remove(QStringLiteral("saved_subscriptions"));
    store.remove(QStringLiteral("active_profile_id"));
}

void BM_ImportSubscription(benchmark::State& state) {
    const int count = int(state.range(0));
    LocalServer server(BenchLinks::realityBody(count));
    KvStore& store = KvStore::instance();
    for (auto _ : state) {
        state.PauseTiming();
        clearLists(store);
        VpnService vpn;
        AppState app(vpn);
        state.ResumeTiming();

        const ImportResult result = runToEnd(app.importSubscription(server.url()));
        if (!result.ok || app.profiles().size() != count) {
            state.SkipWithError(qPrintable(result.message));
            break;
        }
    }
    state.counters["store_bytes"] = double(QFileInfo(store.filePath()).size());
}

// The refresh of a stored subscription whose list comes back unchanged: the servers are
// applied again over the stored ones.
void BM_RefreshSubscription(benchmark::State& state) {
    const int count = int(state.range(0));
    LocalServer server(BenchLinks::realityBody(count));
    KvStore& store = KvStore::instance();
    clearLists(store);
    VpnService vpn;
    AppState app(vpn);
    runToEnd(app.importSubscription(server.url()));
    const QString id = app.subscriptions().first().id();
    for (auto _ : state) {
        QCoro::Task<> task = app.refreshSubscription(id);
        while (!task.isReady()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        if (app.profiles().size() != count || app.subscriptions().first().lastError()) {
            state.SkipWithError("refresh failed");
            break;
        }
    }
}

// The same servers pasted as one text of links: one user action, however many links.
void BM_ImportPastedLinks(benchmark::State& state) {
    const int count = int(state.range(0));
    const QString text = QString::fromUtf8(BenchLinks::realityBody(count));
    KvStore& store = KvStore::instance();
    for (auto _ : state) {
        state.PauseTiming();
        clearLists(store);
        VpnService vpn;
        AppState app(vpn);
        state.ResumeTiming();

        const ImportResult result = runToEnd(app.importKey(text));
        if (!result.ok || app.profiles().size() != count) {
            state.SkipWithError(qPrintable(result.message));
            break;
        }
    }
    state.counters["store_bytes"] = double(QFileInfo(store.filePath()).size());
}

} // namespace

BENCHMARK(BM_ImportSubscription)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RefreshSubscription)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportPastedLinks)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("TEKO_DATA_DIR", dir.path().toLocal8Bit());
    KvStore::init();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
