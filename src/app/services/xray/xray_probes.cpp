/*
 * Works out which local proxy port leads to which outbound of a core configuration, and times
 * requests through those ports. probePorts first gathers the routing rules and then joins them
 * with the inbounds by tag. measureAll starts one measureOne per resulting port; each awaits
 * viaProxy, which runs measureOnce up to twice on one client, and hands the number to the
 * callback. An unreadable configuration raises a Failure, while a failed measurement is just the
 * value −1.
 */
#include "services/xray/xray_probes.h"

#include "config/build_settings.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/reply_body.h"

#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr std::chrono::milliseconds requestLimit{10000};

// A syntax error comes out as a Failure carrying the parser's own text. Valid JSON of another
// kind, such as `[]` or `5`, is refused too, so probePorts goes on with an object only.
Json parseObject(const QString& text) {
    Json config;
    try {
        config = Json::parse(text.toStdString());
    } catch (const Json::exception& error) {
        throw Failure(QString::fromUtf8(error.what()));
    }
    if (!config.is_object()) {
        throw Failure(QStringLiteral("Конфигурация не JSON-объект"));
    }
    return config;
}

// One timed GET of the connectivity-check URL: milliseconds on status 204, else nothing.
QCoro::Task<std::optional<int>> measureOnce(QNetworkAccessManager* client, QUrl url) {
    QElapsedTimer clock;
    clock.start();
    QNetworkRequest request(url);
    request.setTransferTimeout(int(requestLimit.count()));
    // The check must time this one answer; a redirect would time somebody else's server.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // Declared before the body reader, so it is destroyed after it: the reader never outlives the
    // reply it was given.
    std::unique_ptr<QNetworkReply> reply(client->get(request));
    // The body is read and dropped as it comes, so however long it is, nothing piles up.
    ReplyBody discarded(reply.get(), ReplyBody::unlimited,
                        [](const QByteArray&) { return QString(); });
    // The transfer limit covers a silent connection and a silent answer; this one a trickle.
    if (!co_await qCoro(reply.get()).waitForFinished(2 * requestLimit)) {
        // The wait gave up after 2 × 10000 ms = 20 s with the reply still running, so the transfer
        // is ended before the reply is destroyed.
        reply->abort();
        co_return std::nullopt;
    }
    discarded.take();
    const int elapsed = int(clock.elapsed());
    // Without any HTTP answer the attribute is missing and reads as 0, so a refused connection
    // ends here just like a 302 or a 500.
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 204) {
        co_return std::nullopt;
    }
    co_return elapsed;
}

// The parameters are copies because the coroutine is suspended while its caller's loop moves on. A
// −1 is reported like any other result.
QCoro::Task<> measureOne(QString tag, int port, XrayProbes::OnResult onResult) {
    const int ms = co_await XrayProbes::viaProxy(port);
    if (onResult) {
        onResult(tag, ms);
    }
}

} // namespace

QMap<QString, int> XrayProbes::probePorts(const QString& configJson) {
    QMap<QString, int> ports;
    // Empty text means no ports here; the parser would reject it.
    if (configJson.isEmpty()) {
        return ports;
    }
    const Json config = parseObject(configJson);

    // Inbound tag → outbound tag. For example, a rule with inboundTag ["probe-0"] and outboundTag
    // "a", plus an inbound tagged "probe-0" on port 20001, ends up as ports["a"] = 20001.
    std::map<std::string, std::string> outboundOfInbound;
    const auto routing = config.find("routing");
    if (routing != config.end() && routing->is_object()) {
        const auto rules = routing->find("rules");
        if (rules != routing->end() && rules->is_array()) {
            for (const Json& rule : *rules) {
                if (!rule.is_object()) {
                    continue;
                }
                const auto inbound = rule.find("inboundTag");
                const auto outbound = rule.find("outboundTag");
                // The size is tested before element 0 is touched. A rule naming two inbounds, or
                // giving the tag as a plain string, is skipped.
                if (inbound == rule.end() || !inbound->is_array() || inbound->size() != 1 ||
                    !(*inbound)[0].is_string() || outbound == rule.end() ||
                    !outbound->is_string()) {
                    continue;
                }
                const std::string& tag = (*inbound)[0].get_ref<const std::string&>();
                if (tag.rfind("probe-", 0) == 0) {
                    outboundOfInbound[tag] = outbound->get<std::string>();
                }
            }
        }
    }

    const auto inbounds = config.find("inbounds");
    if (inbounds != config.end() && inbounds->is_array()) {
        for (const Json& inbound : *inbounds) {
            if (!inbound.is_object()) {
                continue;
            }
            const auto tag = inbound.find("tag");
            const auto port = inbound.find("port");
            if (tag == inbound.end() || !tag->is_string() || port == inbound.end() ||
                !port->is_number_integer()) {
                continue;
            }
            const auto found = outboundOfInbound.find(tag->get<std::string>());
            if (found != outboundOfInbound.end()) {
                // The key is the outbound's tag, so if two inbounds lead to the same outbound, the
                // later one in the list replaces the earlier.
                ports.insert(QString::fromStdString(found->second), port->get<int>());
            }
        }
    }
    return ports;
}

QCoro::Task<int> XrayProbes::viaProxy(int port) {
    // The client lives for both measurements so that the second one rides the connection the
    // first one opened and is timed without the connection set-up.
    QNetworkAccessManager client;
    client.setProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), quint16(port)));
    const QUrl url(BuildSettings::value(BuildSettings::connectivityCheck));

    const std::optional<int> first = co_await measureOnce(&client, url);
    if (!first) {
        co_return -1;
    }
    const std::optional<int> second = co_await measureOnce(&client, url);
    // With 180 ms and then 60 ms the answer is 60; if the second request fails, the 180 of the
    // first still counts.
    co_return second.value_or(*first);
}

QCoro::Task<> XrayProbes::measureAll(QString configJson, OnResult onResult) {
    const QMap<QString, int> ports = probePorts(configJson);
    std::vector<QCoro::Task<>> running;
    running.reserve(size_t(ports.size()));
    for (auto it = ports.cbegin(); it != ports.cend(); ++it) {
        // A QCoro task starts running when it is called, not when it is awaited, so after this
        // loop the requests are all under way side by side.
        running.push_back(measureOne(it.key(), it.value(), onResult));
    }
    // Awaiting in order does not delay results, since each task calls onResult itself; this only
    // holds completion back until the slowest is done.
    for (QCoro::Task<>& task : running) {
        co_await std::move(task);
    }
}
