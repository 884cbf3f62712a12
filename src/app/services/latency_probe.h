#pragma once
// Direct latency: the TCP connect time to a server, without the tunnel. Server selection and
// the location sheet use it.

#include <QList>
#include <QPair>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class LatencyProbe {
public:
    struct Target {
        QString id;
        QString host;
        int port = 0;
    };
    // id → milliseconds (−1 for a failure), in order of completion.
    using Results = QList<QPair<QString, int>>;
    using OnResult = std::function<void(const QString& id, int milliseconds)>;

    static constexpr std::chrono::milliseconds connectLimit{3000};
    static constexpr int maxParallel = 6;

    // The connect time in whole milliseconds (the host is resolved as part of connecting),
    // or nothing when the connection fails or takes longer than the limit.
    static QCoro::Task<std::optional<int>> tcp(QString host, int port,
                                               std::chrono::milliseconds limit = connectLimit);

    // Measures every target exactly once, at most six at a time, reporting each result at
    // once through onResult. Targets are taken in the given order.
    static QCoro::Task<Results> tcpMany(QList<Target> targets, OnResult onResult,
                                        std::chrono::milliseconds limit = connectLimit);
};
