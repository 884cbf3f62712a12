#include "services/latency_probe.h"

#include <QCoroSignal>
#include <QElapsedTimer>
#include <QTcpSocket>

#include <memory>

namespace {

// Reports the end of a connection attempt either way. (QCoro's connectToHost only listens
// for success, so a refused connection would cost the whole limit.)
class ConnectWatch : public QObject {
    Q_OBJECT
public:
    explicit ConnectWatch(QTcpSocket* socket) {
        connect(socket, &QTcpSocket::connected, this, &ConnectWatch::settled);
        connect(socket, &QTcpSocket::errorOccurred, this, &ConnectWatch::settled);
    }
signals:
    void settled();
};

} // namespace

QCoro::Task<std::optional<int>> LatencyProbe::tcp(QString host, int port,
                                                  std::chrono::milliseconds limit) {
    QTcpSocket socket;
    ConnectWatch watch(&socket);
    QElapsedTimer clock;
    clock.start();
    socket.connectToHost(host, quint16(port));
    if (socket.state() != QAbstractSocket::ConnectedState &&
        socket.state() != QAbstractSocket::UnconnectedState) {
        co_await qCoro(&watch, &ConnectWatch::settled, limit);
    }
    const bool connected = socket.state() == QAbstractSocket::ConnectedState;
    const int elapsed = int(clock.elapsed());
    // Close at once either way: the connection was only a measurement.
    socket.abort();
    if (!connected) {
        co_return std::nullopt;
    }
    co_return elapsed;
}

namespace {

struct Batch {
    QList<LatencyProbe::Target> targets;
    LatencyProbe::OnResult onResult;
    std::chrono::milliseconds limit{};
    qsizetype next = 0; // the one shared position: every target is taken exactly once
    LatencyProbe::Results results;
};

QCoro::Task<> worker(std::shared_ptr<Batch> batch) {
    while (batch->next < batch->targets.size()) {
        const LatencyProbe::Target target = batch->targets.at(batch->next++);
        const std::optional<int> ms =
            co_await LatencyProbe::tcp(target.host, target.port, batch->limit);
        const int result = ms.value_or(-1);
        batch->results.append({target.id, result});
        if (batch->onResult) {
            batch->onResult(target.id, result);
        }
    }
}

} // namespace

QCoro::Task<LatencyProbe::Results> LatencyProbe::tcpMany(QList<Target> targets, OnResult onResult,
                                                         std::chrono::milliseconds limit) {
    auto batch = std::make_shared<Batch>();
    batch->targets = std::move(targets);
    batch->onResult = std::move(onResult);
    batch->limit = limit;
    const qsizetype workers = std::min<qsizetype>(maxParallel, batch->targets.size());
    std::vector<QCoro::Task<>> running;
    running.reserve(size_t(workers));
    for (qsizetype i = 0; i < workers; ++i) {
        running.push_back(worker(batch));
    }
    // The workers run side by side from the moment they are created; waiting for them one
    // after another only collects them.
    for (QCoro::Task<>& task : running) {
        co_await std::move(task);
    }
    co_return batch->results;
}

#include "latency_probe.moc"
