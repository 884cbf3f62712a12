#pragma once
// Latency through the running core: every server has its own local HTTP proxy inbound, so a
// request to the connectivity-check URL through that inbound travels through exactly that
// server.

#include <QMap>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>

class XrayProbes {
public:
    using OnResult = std::function<void(const QString& tag, int milliseconds)>;

    // Outbound tag → local probe port, read from the configuration's probe inbounds and the
    // rules that pin each of them to one outbound. Raises on text that is not a JSON object.
    static QMap<QString, int> probePorts(const QString& configJson);

    // The time of a request to the connectivity-check URL through the proxy on this local
    // port, measured on a kept-alive connection; −1 on failure.
    static QCoro::Task<int> viaProxy(int port);

    // Measures every server of the configuration at once; each result goes to onResult as it
    // arrives. Completes when all are done.
    static QCoro::Task<> measureAll(QString configJson, OnResult onResult);
};
