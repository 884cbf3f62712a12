// A stand-in for the Xray core in tests. It honours what the program relies on:
//
//   fake_xray run -c FILE
//     reads the configuration; refuses geo rules whose data files are missing from
//     XRAY_LOCATION_ASSET and ports it cannot bind ("Failed to start: …" on standard output,
//     exit 23 or 255); serves GET /debug/vars on "metrics"."listen" with the counters of
//     "tun-in"; runs an HTTP proxy (absolute-form requests and CONNECT) on every "http"
//     inbound; listens on "api"."listen" for the balancer command below.
//   fake_xray api bo --server=HOST:PORT -b BALANCER (TAG | -r)
//     asks the running instance to pin (or unpin) the balancer; exit 0, or 1 with the reason
//     on standard error.
//
// Behaviour the tests choose, through the environment:
//   FAKE_XRAY_METRICS_DELAY_MS=N   open the metrics listener only after N ms
//   FAKE_XRAY_METRICS=never|hang   never open it / accept requests and never answer
//   FAKE_XRAY_METRICS_FD=N         serve the metrics on this inherited listening socket
//                                  instead of opening one (so requests can queue on it
//                                  before the core has even started)
//   FAKE_XRAY_METRICS_NO_TUN=1     leave "tun-in" out of the counters
//   FAKE_XRAY_UPLINK_RATE, FAKE_XRAY_DOWNLINK_RATE   counter growth in bytes per second
//   FAKE_XRAY_EXIT=C:N             exit with code C after N ms
//   FAKE_XRAY_STDOUT, FAKE_XRAY_STDERR   lines (separated by line breaks) printed at start
//   FAKE_XRAY_PROBE_FAIL=TAG,...   the probe inbound of these outbounds answers 502
//   FAKE_XRAY_PROBE_DELAY=TAG:MS,...   ... or waits this long before each request
//   FAKE_XRAY_API_DELAY_MS=N       the balancer command waits N ms before it does anything

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <memory>

namespace {

// An unset variable and an empty one both come back as an empty array, and its toInt() and
// toLongLong() give 0, so for each numeric setting "unset" and "0" mean the same.
QByteArray env(const char* name) {
    return qgetenv(name);
}

// Flushed after each line because standard output is fully buffered when it goes to a pipe:
// without the flush, a parent process waiting for a line would see it only when the buffer fills
// or the process ends.
void printLine(FILE* stream, const QByteArray& line) {
    std::fwrite(line.constData(), 1, size_t(line.size()), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// std::exit ends the process from whatever depth the failure is found, so callers need no error
// path of their own. The QCoreApplication on main()'s stack is not destroyed on this way out.
[[noreturn]] void failToStart(const QByteArray& reason, int code) {
    printLine(stdout, "Failed to start: " + reason);
    std::exit(code);
}

bool splitHostPort(const QString& address, QString& host, quint16& port) {
    const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0) {
        return false;
    }
    bool ok = false;
    port = address.mid(colon + 1).toUShort(&ok);
    host = address.left(colon);
    return ok;
}

// ---------------------------------------------------------------- metrics

class Metrics : public QObject {
public:
    Metrics(QJsonObject config) : _config(std::move(config)) {
        // The counters grow from this moment and not from listen(), so a metrics port that opens
        // 500 ms late already reports 500 ms of traffic in its first answer.
        _clock.start();
        _upRate = env("FAKE_XRAY_UPLINK_RATE").toLongLong();
        _downRate = env("FAKE_XRAY_DOWNLINK_RATE").toLongLong();
        _noTun = env("FAKE_XRAY_METRICS_NO_TUN") == "1";
        _hang = env("FAKE_XRAY_METRICS") == "hang";
    }

    // Api::answer() changes this map and document() reports it on the next request. Both run on
    // the one event loop thread, so there is no lock.
    QHash<QString, QString> overrides; // balancer → pinned outbound
    // Counted by runCore() once for each accepted client connection, not per request: three
    // requests over one kept-alive connection add 1.
    int probeConnections = 0;

    // Call at most once, with the event loop about to run or running. A malformed address ends the
    // process with 23, a socket that cannot be opened or adopted with 255. The address is checked
    // even when an inherited socket takes its place.
    void listen(const QString& address) {
        QString host;
        quint16 port = 0;
        if (!splitHostPort(address, host, port)) {
            failToStart("app/metrics: invalid listen address " + address.toUtf8(), 23);
        }
        const QByteArray inherited = env("FAKE_XRAY_METRICS_FD");
        // The inherited descriptor must already be bound and listening; the server only adopts it.
        // Connections that queued on it before this process got here are then accepted like new
        // ones, and the port in the configured address is not opened.
        if (!inherited.isEmpty()) {
            if (!_server.setSocketDescriptor(qintptr(inherited.toLongLong()))) {
                failToStart("app/metrics: bad inherited socket > " + _server.errorString().toUtf8(),
                            255);
            }
        } else if (!_server.listen(QHostAddress(host), port)) {
            failToStart("app/metrics: failed to listen TCP on " + address.toUtf8() + " > " +
                            _server.errorString().toUtf8(),
                        255);
        }
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            // Takes out everything that is queued, so connections that arrived together are all
            // served by one run of the handler.
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                serve(socket);
            }
        });
    }

private:
    void serve(QTcpSocket* socket) {
        // Owned by the lambda below and so freed with the socket's connections. It has to outlive
        // a single readyRead because a request head may arrive in several pieces.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            // With _hang set this returns even for a complete request: the client stays connected
            // and gets neither an answer nor a close, so only its own timeout ends the wait.
            if (!buffer->contains("\r\n\r\n") || _hang) {
                return;
            }
            // "GET /debug/vars HTTP/1.1" splits into three words, of which the first two are
            // compared exactly. Another method, or a query string after the path, ends in the 404
            // prepared below.
            const QList<QByteArray> requestLine = buffer->left(buffer->indexOf("\r\n")).split(' ');
            buffer->clear();
            QByteArray status = "404 Not Found";
            QByteArray body = "404 page not found\n";
            if (requestLine.size() >= 2 && requestLine[0] == "GET" &&
                requestLine[1] == "/debug/vars") {
                status = "200 OK";
                body = QJsonDocument(document()).toJson(QJsonDocument::Compact);
            }
            socket->write("HTTP/1.1 " + status +
                          "\r\nContent-Type: application/json\r\nContent-Length: " +
                          QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            // Closes only after the bytes written above have gone out, so the reply is not cut
            // short. It matches the "Connection: close" header: one answer per connection.
            socket->disconnectFromHost();
        });
    }

    // The counters are worked out from the elapsed time at each request, with no timer behind
    // them: a rate of 1000 bytes per second read after 2500 ms gives 1000 * 2.5 = 2500. Two
    // readings therefore differ by the rate times the time between them, however often the
    // document is asked for.
    QJsonObject document() const {
        const double seconds = double(_clock.elapsed()) / 1000.0;
        QJsonObject inbound;
        // Without the tunnel entry, "stats"."inbound" is still there as an empty object, so a
        // reader meets a missing "tun-in" and not a missing section.
        if (!_noTun) {
            inbound.insert(
                QStringLiteral("tun-in"),
                QJsonObject{{QStringLiteral("uplink"), qint64(double(_upRate) * seconds)},
                            {QStringLiteral("downlink"), qint64(double(_downRate) * seconds)}});
        }
        QJsonObject pinned;
        for (auto it = overrides.cbegin(); it != overrides.cend(); ++it) {
            pinned.insert(it.key(), it.value());
        }
        return QJsonObject{
            {QStringLiteral("cmdline"), QJsonArray{QStringLiteral("xray")}},
            {QStringLiteral("memstats"), QJsonObject{}},
            {QStringLiteral("stats"), QJsonObject{{QStringLiteral("inbound"), inbound},
                                                  {QStringLiteral("outbound"), QJsonObject{}},
                                                  {QStringLiteral("user"), QJsonObject{}}}},
            {QStringLiteral("observatory"), QJsonValue::Null},
            // Not part of the real document: what the tests look at.
            {QStringLiteral("fake"),
             QJsonObject{{QStringLiteral("overrides"), pinned},
                         {QStringLiteral("probeConnections"), probeConnections}}},
        };
    }

    QJsonObject _config;
    QTcpServer _server;
    QElapsedTimer _clock;
    qint64 _upRate = 0;
    qint64 _downRate = 0;
    bool _noTun = false;
    bool _hang = false;
};

// ---------------------------------------------------------------- probe proxy

// One client connection of a probe inbound: each request is forwarded to its origin
// (absolute-form) or the connection becomes a tunnel (CONNECT).
class ProxyConnection : public QObject {
public:
    // The object owns itself: it is created without a parent and goes away through deleteLater()
    // once the client disconnects. The client socket is moved from the server to this object, so
    // that it and the upstream socket, also a child, are destroyed together with it.
    ProxyConnection(QTcpSocket* client, bool fail, int delayMs)
        : _client(client), _fail(fail), _delayMs(delayMs) {
        client->setParent(this);
        connect(client, &QTcpSocket::readyRead, this, [this] {
            _buffer += _client->readAll();
            process();
        });
        connect(client, &QTcpSocket::disconnected, this, [this] {
            if (_upstream) {
                _upstream->disconnectFromHost();
            }
            deleteLater();
        });
    }

private:
    // Decides what the bytes in _buffer are. In a tunnel they pass on unread. Otherwise nothing
    // happens until a full request head is there, and then the request is refused, held back or
    // forwarded. It runs after each arrival from the client, so it must cope with a buffer that is
    // still incomplete.
    void process() {
        if (_tunnel) {
            sendUpstream(_buffer);
            _buffer.clear();
            return;
        }
        // A request is already held back by the timer. What arrives meanwhile stays in _buffer for
        // forwardOne(); without this check each further piece would start another timer for the
        // same request.
        if (_waiting) {
            return;
        }
        const qsizetype headEnd = _buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            return;
        }
        // Checked before the method is looked at, so CONNECT and absolute-form requests fail
        // alike, and no connection to the origin is tried.
        if (_fail) {
            _client->write(
                "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            _client->disconnectFromHost();
            return;
        }
        if (_delayMs > 0) {
            _waiting = true;
            // With this object as the context, the timer's call is dropped if the client leaves
            // during the delay and the connection is destroyed.
            QTimer::singleShot(_delayMs, this, [this] {
                _waiting = false;
                forwardOne();
            });
            return;
        }
        forwardOne();
    }

    void forwardOne() {
        const qsizetype headEnd = _buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            return;
        }
        const QByteArray head = _buffer.left(headEnd);
        QList<QByteArray> lines = head.split('\n');
        for (QByteArray& line : lines) {
            // The head was split at '\n' alone, so each line but the last still ends in '\r',
            // which is trimmed here. Left in place, it would end up in the HTTP version and be
            // doubled when the lines are put together again.
            line = line.trimmed();
        }
        const QList<QByteArray> requestLine = lines.value(0).split(' ');
        if (requestLine.size() != 3) {
            badRequest();
            return;
        }
        const QByteArray& method = requestLine[0];
        if (method == "CONNECT") {
            // The 4 bytes are the blank line "\r\n\r\n" that ends the head. Anything after it is
            // already tunnel data and stays in _buffer until the upstream connects.
            _buffer.remove(0, headEnd + 4);
            QString host;
            quint16 port = 0;
            if (!splitHostPort(QString::fromLatin1(requestLine[1]), host, port)) {
                badRequest();
                return;
            }
            // From here on process() no longer parses. The client gets its 200 line only from the
            // connected handler, so a target that cannot be reached is answered with 502 instead.
            _tunnel = true;
            openUpstream(host, port, "HTTP/1.1 200 Connection established\r\n\r\n");
            return;
        }
        const QUrl url(QString::fromLatin1(requestLine[1]));
        if (url.scheme() != QLatin1String("http") || url.host().isEmpty()) {
            badRequest();
            return;
        }
        qsizetype contentLength = 0;
        QByteArray forwarded = method + ' ' +
                               url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) + ' ' +
                               requestLine[2] + "\r\n";
        if (forwarded.startsWith(method + "  ")) {
            forwarded = method + " / " + requestLine[2] + "\r\n";
        }
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray name = lines[i].left(lines[i].indexOf(':')).trimmed().toLower();
            if (name.startsWith("proxy-")) {
                continue;
            }
            // Names were lowered above, so the header matches in whatever case it was sent.
            // Without it the length stays 0 and the request ends at its blank line.
            if (name == "content-length") {
                contentLength = lines[i].mid(lines[i].indexOf(':') + 1).trimmed().toLongLong();
            }
            forwarded += lines[i] + "\r\n";
        }
        forwarded += "\r\n";
        // A head of 100 bytes with a content length of 10 needs 100 + 4 + 10 = 114 bytes. Nothing
        // has been taken from _buffer yet, so returning here is enough: the whole request is
        // parsed again when more arrives.
        if (_buffer.size() < headEnd + 4 + contentLength) {
            return; // the body is still coming
        }
        forwarded += _buffer.mid(headEnd + 4, contentLength);
        _buffer.remove(0, headEnd + 4 + contentLength);

        const quint16 port = quint16(url.port(80));
        if (_upstream && (_upstreamHost != url.host() || _upstreamPort != port ||
                          _upstream->state() == QAbstractSocket::UnconnectedState)) {
            // The old socket's signals have to be cut off first: its disconnected handler closes
            // the client, which would end the connection in the middle of a change of origin.
            _upstream->disconnect(this);
            _upstream->deleteLater();
            _upstream = nullptr;
        }
        if (!_upstream) {
            openUpstream(url.host(), port, {});
        }
        sendUpstream(forwarded);
        // A pipelined next request is handled when this one has gone out.
        if (_buffer.contains("\r\n\r\n")) {
            // Goes through process() and not straight to forwardOne(), so the probe delay applies
            // to the pipelined request as well.
            QTimer::singleShot(0, this, [this] { process(); });
        }
    }

    // Starts a connection and returns at once; bytes for it collect in _pendingUpstream until it
    // is up. onConnected is sent to the client at that moment: the 200 line for CONNECT, empty for
    // a plain request, whose answer comes from the origin itself.
    void openUpstream(const QString& host, quint16 port, const QByteArray& onConnected) {
        _upstreamHost = host;
        _upstreamPort = port;
        _upstream = new QTcpSocket(this);
        // Must be reset for each new socket, or sendUpstream() would write to it directly on the
        // strength of the previous connection.
        _connected = false;
        connect(_upstream, &QTcpSocket::connected, this, [this, onConnected] {
            _connected = true;
            if (!onConnected.isEmpty()) {
                _client->write(onConnected);
            }
            // Queued bytes go first and what is left in _buffer follows through process(), which
            // keeps the client's order. In a tunnel that rest is what came in together with the
            // CONNECT head.
            _upstream->write(_pendingUpstream);
            _pendingUpstream.clear();
            if (_tunnel && !_buffer.isEmpty()) {
                process();
            }
        });
        connect(_upstream, &QTcpSocket::readyRead, this,
                [this] { _client->write(_upstream->readAll()); });
        connect(_upstream, &QTcpSocket::errorOccurred, this,
                [this](QAbstractSocket::SocketError error) {
                    // A 502 makes sense only while nothing has been relayed from this upstream.
                    // Once connected, the client may be in the middle of a response or a tunnel,
                    // where an extra status line would be read as data, so the connection is just
                    // closed.
                    if (!_connected && error != QAbstractSocket::RemoteHostClosedError) {
                        _client->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: "
                                       "0\r\nConnection: close\r\n\r\n");
                    }
                    _client->disconnectFromHost();
                });
        connect(_upstream, &QTcpSocket::disconnected, this,
                [this] { _client->disconnectFromHost(); });
        _upstream->connectToHost(host, port);
    }

    // Needs openUpstream() to have been called, since it either writes to that socket or queues
    // for it.
    void sendUpstream(const QByteArray& bytes) {
        if (bytes.isEmpty()) {
            return;
        }
        if (_connected) {
            _upstream->write(bytes);
        } else {
            _pendingUpstream += bytes;
        }
    }

    void badRequest() {
        _client->write(
            "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        _client->disconnectFromHost();
    }

    QTcpSocket* _client;
    // Null until the first request is forwarded, and set to null again when the origin changes;
    // forwardOne() and the client's disconnected handler both test it.
    QPointer<QTcpSocket> _upstream;
    // Host and port that _upstream was opened for; forwardOne() compares them with the next URL to
    // decide whether the socket can be used again.
    QString _upstreamHost;
    quint16 _upstreamPort = 0;
    bool _connected = false;
    bool _tunnel = false;
    bool _waiting = false;
    bool _fail;
    int _delayMs;
    // Bytes from the client that have not been handled yet: part of a request, a pipelined one, or
    // early tunnel data.
    QByteArray _buffer;
    QByteArray _pendingUpstream;
};

// ---------------------------------------------------------------- balancer API

class Api : public QObject {
public:
    // The Metrics object is shared and not owned; it must outlive this one, because answer()
    // writes the pins into it.
    Api(QStringList balancers, Metrics* metrics)
        : _balancers(std::move(balancers)), _metrics(metrics) {}

    void listen(const QString& address) {
        QString host;
        quint16 port = 0;
        if (!splitHostPort(address, host, port) || !_server.listen(QHostAddress(host), port)) {
            failToStart("app/commander: failed to listen on " + address.toUtf8() + " > " +
                            _server.errorString().toUtf8(),
                        255);
        }
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A command is one line, such as "bo main proxy", and may come in pieces;
                    // nothing is read until the line break is there. The reply is one line too,
                    // "ok" or "error" and a reason, and then the connection closes.
                    if (!socket->canReadLine()) {
                        return;
                    }
                    const QList<QByteArray> words = socket->readLine().trimmed().split(' ');
                    socket->write(answer(words) + '\n');
                    socket->disconnectFromHost();
                });
            }
        });
    }

private:
    // Expects exactly three words, so a tag with a space in it ends as a bad request. Only the
    // balancer is checked against the configuration; the target is stored as given. Pinning again
    // replaces the earlier target, and "-r" for a balancer that has no pin still answers "ok".
    QByteArray answer(const QList<QByteArray>& words) {
        if (words.size() != 3 || words[0] != "bo") {
            return "error bad request";
        }
        const QString balancer = QString::fromUtf8(words[1]);
        if (!_balancers.contains(balancer)) {
            return "error failed to perform balancer health checks: cannot find tag " + words[1];
        }
        if (words[2] == "-r") {
            _metrics->overrides.remove(balancer);
        } else {
            _metrics->overrides.insert(balancer, QString::fromUtf8(words[2]));
        }
        return "ok";
    }

    QStringList _balancers;
    Metrics* _metrics;
    QTcpServer _server;
};

// Client side of Api, using blocking socket calls since no event loop runs in this mode. Returns
// the exit code: 0 when the core answers "ok", otherwise 1 with the reason on standard error.
int apiCommand(const QStringList& args) {
    // Flags first, then the target, as the real command's flag parsing requires.
    QString server = QStringLiteral("127.0.0.1:8080");
    QString balancer;
    QString target;
    bool reset = false;
    qsizetype i = 0;
    for (; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg.startsWith(QLatin1String("--server=")) ||
            arg.startsWith(QLatin1String("-server="))) {
            server = arg.mid(arg.indexOf(QLatin1Char('=')) + 1);
        } else if (arg == QLatin1String("-b") && i + 1 < args.size()) {
            balancer = args[++i];
        } else if (arg == QLatin1String("-r")) {
            reset = true;
        } else if (arg.startsWith(QLatin1Char('-'))) {
            printLine(stderr, "flag provided but not defined: " + arg.toUtf8());
            return 1;
        } else {
            break;
        }
    }
    if (i < args.size()) {
        target = args[i];
    }
    if (balancer.isEmpty() || (!reset && target.isEmpty())) {
        printLine(stderr, "balancer tag and target are required");
        return 1;
    }
    // Waits before dialling, so the pin has not reached the core while the command is still
    // sleeping.
    if (const int delay = env("FAKE_XRAY_API_DELAY_MS").toInt(); delay > 0) {
        QThread::msleep(ulong(delay));
    }
    QString host;
    quint16 port = 0;
    QTcpSocket socket;
    // A malformed address skips the dial. The socket is then still unconnected, waitForConnected()
    // returns false right away, and the message is the same as for a refused connection.
    if (splitHostPort(server, host, port)) {
        socket.connectToHost(host, port);
    }
    if (!socket.waitForConnected(3000)) {
        printLine(stderr, "failed to dial " + server.toUtf8());
        return 1;
    }
    socket.write("bo " + balancer.toUtf8() + ' ' + (reset ? QByteArray("-r") : target.toUtf8()) +
                 '\n');
    // The wait also sends the command written above, as there is no event loop to do it. The 3000
    // ms count afresh for each piece of the reply.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(3000)) {
            printLine(stderr, "failed to call the service: no answer");
            return 1;
        }
    }
    const QByteArray reply = socket.readLine().trimmed();
    if (reply == "ok") {
        return 0;
    }
    // Drops the 6 characters of "error " so that only the reason is printed.
    printLine(stderr, reply.startsWith("error ") ? reply.mid(6) : reply);
    return 1;
}

// ---------------------------------------------------------------- run

QStringList geoEntries(const QJsonObject& config) {
    // Gathers the entries of routing rules and DNS servers unfiltered; requireGeoFiles() picks out
    // those that need a data file. Missing keys, and DNS servers written as plain strings, turn
    // into empty objects or arrays and add nothing.
    QStringList entries;
    const auto collect = [&entries](const QJsonValue& list) {
        for (const QJsonValue& value : list.toArray()) {
            entries << value.toString();
        }
    };
    for (const QJsonValue& rule : config.value(QStringLiteral("routing"))
                                      .toObject()
                                      .value(QStringLiteral("rules"))
                                      .toArray()) {
        collect(rule.toObject().value(QStringLiteral("domain")));
        collect(rule.toObject().value(QStringLiteral("ip")));
    }
    for (const QJsonValue& server : config.value(QStringLiteral("dns"))
                                        .toObject()
                                        .value(QStringLiteral("servers"))
                                        .toArray()) {
        collect(server.toObject().value(QStringLiteral("domains")));
    }
    return entries;
}

// Ends the process at the first entry whose file is missing. runCore() calls it before it opens a
// port, so a configuration refused here never listens.
void requireGeoFiles(const QJsonObject& config, const QByteArray& file) {
    QString assets = QString::fromLocal8Bit(env("XRAY_LOCATION_ASSET"));
    if (assets.isEmpty()) {
        assets = QCoreApplication::applicationDirPath();
    }
    for (const QString& entry : geoEntries(config)) {
        const QString lower = entry.toLower();
        QString needed;
        if (lower.startsWith(QLatin1String("geosite:"))) {
            needed = QStringLiteral("geosite.dat");
        } else if (lower.startsWith(QLatin1String("geoip:"))) {
            needed = QStringLiteral("geoip.dat");
        } else if (lower.startsWith(QLatin1String("ext:"))) {
            // "ext:custom.dat:tag" gives "custom.dat". It is cut from the entry as written and not
            // from the lowered copy, because file names can be case-sensitive.
            needed = entry.section(QLatin1Char(':'), 1, 1);
        } else {
            continue;
        }
        const QString path = QDir(assets).filePath(needed);
        if (!QFileInfo::exists(path)) {
            failToStart("main: failed to load config files: [" + file +
                            "] > infra/conf: failed to build routing configuration > infra/conf: "
                            "failed to open " +
                            needed.toUtf8() + " > open " + path.toUtf8() +
                            ": no such file or directory",
                        23);
        }
    }
}

// Links each inbound to the outbound its traffic goes to, so that settings given by outbound tag
// can be applied to the inbound's listener. Rules with several inbound tags, or without a string
// "outboundTag", are passed over; if two rules name the same inbound, the later one wins.
QHash<QString, QString> outboundOfInbound(const QJsonObject& config) {
    QHash<QString, QString> result;
    for (const QJsonValue& value : config.value(QStringLiteral("routing"))
                                       .toObject()
                                       .value(QStringLiteral("rules"))
                                       .toArray()) {
        const QJsonObject rule = value.toObject();
        const QJsonArray inbound = rule.value(QStringLiteral("inboundTag")).toArray();
        if (inbound.size() == 1 && rule.value(QStringLiteral("outboundTag")).isString()) {
            result.insert(inbound[0].toString(),
                          rule.value(QStringLiteral("outboundTag")).toString());
        }
    }
    return result;
}

QHash<QString, int> tagDelays() {
    QHash<QString, int> delays;
    for (const QByteArray& item : env("FAKE_XRAY_PROBE_DELAY").split(',')) {
        // Splits at the last colon, so a tag may contain one: "a:b:250" gives tag "a:b" and 250
        // ms. An unset variable yields a single empty item, which has no colon and is skipped.
        const qsizetype colon = item.lastIndexOf(':');
        if (colon > 0) {
            delays.insert(QString::fromUtf8(item.left(colon)), item.mid(colon + 1).toInt());
        }
    }
    return delays;
}

// Checks the configuration first, then prints the chosen lines, opens the probe inbounds, the API
// and last the metrics, and stays in the event loop. A failure on the way ends the process through
// failToStart(), so nothing after it takes place.
int runCore(QCoreApplication& app, const QString& file) {
    const QByteArray fileName = file.toUtf8();
    QFile configFile(file);
    if (!configFile.open(QIODevice::ReadOnly)) {
        failToStart("main: failed to load config files: [" + fileName + "] > open " + fileName +
                        ": no such file or directory",
                    23);
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(configFile.readAll(), &parseError);
    if (!document.isObject()) {
        failToStart(
            "main: failed to load config files: [" + fileName +
                "] > infra/conf: failed to parse json: " + parseError.errorString().toUtf8(),
            23);
    }
    const QJsonObject config = document.object();
    requireGeoFiles(config, fileName);

    for (const QByteArray& line : env("FAKE_XRAY_STDOUT").split('\n')) {
        if (!line.isEmpty()) {
            printLine(stdout, line);
        }
    }
    for (const QByteArray& line : env("FAKE_XRAY_STDERR").split('\n')) {
        if (!line.isEmpty()) {
            printLine(stderr, line);
        }
    }
    const QString errorLog =
        config.value(QStringLiteral("log")).toObject().value(QStringLiteral("error")).toString();
    if (!errorLog.isEmpty() && errorLog != QLatin1String("none")) {
        QFile log(errorLog);
        if (log.open(QIODevice::Append)) {
            log.write(QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() +
                      " [Warning] core: fake Xray started\n");
        }
    }

    // Created before the listeners because the probe inbounds and the API keep a pointer to it,
    // though its own port opens last.
    auto* metrics = new Metrics(config);
    const QHash<QString, QString> routes = outboundOfInbound(config);
    const QStringList failing =
        QString::fromUtf8(env("FAKE_XRAY_PROBE_FAIL")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QHash<QString, int> delays = tagDelays();
    for (const QJsonValue& value : config.value(QStringLiteral("inbounds")).toArray()) {
        const QJsonObject inbound = value.toObject();
        if (inbound.value(QStringLiteral("protocol")).toString() != QLatin1String("http")) {
            continue;
        }
        const QString listen =
            inbound.value(QStringLiteral("listen")).toString(QStringLiteral("0.0.0.0"));
        const int port = inbound.value(QStringLiteral("port")).toInt();
        // An inbound without a matching rule gets an empty outbound. That is in neither the
        // failing list nor the delays, so its probes are forwarded at once.
        const QString outbound = routes.value(inbound.value(QStringLiteral("tag")).toString());
        auto* server = new QTcpServer(&app);
        if (!server->listen(QHostAddress(listen), quint16(port))) {
            failToStart("app/proxyman/inbound: failed to listen TCP on " + listen.toUtf8() + ':' +
                            QByteArray::number(port) + " > " + server->errorString().toUtf8(),
                        255);
        }
        const bool fail = failing.contains(outbound);
        const int delay = delays.value(outbound);
        QObject::connect(server, &QTcpServer::newConnection, server,
                         [server, metrics, fail, delay] {
                             while (QTcpSocket* socket = server->nextPendingConnection()) {
                                 ++metrics->probeConnections;
                                 new ProxyConnection(socket, fail, delay);
                             }
                         });
    }

    const QJsonObject api = config.value(QStringLiteral("api")).toObject();
    if (!api.value(QStringLiteral("listen")).toString().isEmpty()) {
        QStringList balancers;
        for (const QJsonValue& balancer : config.value(QStringLiteral("routing"))
                                              .toObject()
                                              .value(QStringLiteral("balancers"))
                                              .toArray()) {
            balancers << balancer.toObject().value(QStringLiteral("tag")).toString();
        }
        auto* server = new Api(balancers, metrics);
        server->setParent(&app);
        server->listen(api.value(QStringLiteral("listen")).toString());
    }

    // The metrics port opens last: callers take it answering as the sign that every port of
    // the core is up, and a probe inbound opened after it could still refuse a connection.
    const QString metricsListen = config.value(QStringLiteral("metrics"))
                                      .toObject()
                                      .value(QStringLiteral("listen"))
                                      .toString();
    // Only "never" is handled here. With "hang" the port opens as usual and Metrics itself
    // withholds the answers.
    const QByteArray metricsMode = env("FAKE_XRAY_METRICS");
    if (!metricsListen.isEmpty() && metricsMode != "never") {
        const int delay = env("FAKE_XRAY_METRICS_DELAY_MS").toInt();
        if (delay > 0) {
            QTimer::singleShot(delay, metrics,
                               [metrics, metricsListen] { metrics->listen(metricsListen); });
        } else {
            metrics->listen(metricsListen);
        }
    }

    const QByteArray exitSpec = env("FAKE_XRAY_EXIT");
    // "3:500" exits with code 3 after 500 ms. Without the second part the delay is 0, and the exit
    // comes as soon as the event loop runs. The time counts from here, after the listeners were
    // set up.
    if (!exitSpec.isEmpty()) {
        const int code = exitSpec.split(':').value(0).toInt();
        const int after = exitSpec.split(':').value(1).toInt();
        QTimer::singleShot(after, &app, [code] {
            std::fflush(stdout);
            std::fflush(stderr);
            // Ends at once, with no destructors or exit handlers, much as a crash would. It need
            // not flush the standard streams either, hence the two calls before it.
            std::_Exit(code);
        });
    }
    return app.exec();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() >= 3 && args[0] == QLatin1String("run") && args[1] == QLatin1String("-c")) {
        return runCore(app, args[2]);
    }
    if (args.size() >= 2 && args[0] == QLatin1String("api") && args[1] == QLatin1String("bo")) {
        return apiCommand(args.mid(2));
    }
    // value(0) gives an empty string when there are no arguments, where args[0] would be out of
    // range; such a call ends at the usage text with exit code 2.
    if (args.value(0) == QLatin1String("version")) {
        printLine(stdout, "Xray 26.7.28 (fake)");
        return 0;
    }
    printLine(stderr,
              "usage: xray run -c FILE | xray api bo --server=HOST:PORT -b TAG (TARGET | -r)");
    return 2;
}
