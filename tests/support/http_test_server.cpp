/*
 * A worker object on its own thread accepts connections, gathers bytes until a whole request is
 * there, and asks the HttpTestServer what to send back. respond() records the request and picks a
 * route, the fallback or a 404; answer() then writes the head and passes the body to sendBody() or
 * sendForever(). The test's thread and the worker's thread share _routes, _fallback and _requests,
 * which _mutex guards. A connection gets at most one answer.
 */
#include "http_test_server.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QPointer>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

class HttpTestServerWorker : public QObject {
public:
    explicit HttpTestServerWorker(HttpTestServer& owner) : _owner(owner) {}

    // Must run on the worker's thread, so that the server and its sockets are created there and
    // served by that thread's event loop.
    quint16 start() {
        _server = new QTcpServer(this);
        if (!_server->listen(QHostAddress::LocalHost, 0)) {
            qFatal("test HTTP server cannot listen: %s", qPrintable(_server->errorString()));
        }
        QObject::connect(_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = _server->nextPendingConnection()) {
                accept(socket);
            }
        });
        return _server->serverPort();
    }

private:
    struct Connection {
        QByteArray buffer;
        bool answered = false;
    };

    void accept(QTcpSocket* socket) {
        // The readyRead lambda holds the only lasting reference, so the buffer lives exactly as
        // long as the socket's connection to it.
        auto connection = std::make_shared<Connection>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, connection] {
            connection->buffer += socket->readAll();
            // Bytes that arrive after the answer was chosen are not parsed, so a second request on
            // the same socket is neither recorded nor answered.
            if (connection->answered) {
                return;
            }
            HttpTestServer::Request request;
            // A request may come in several reads; each one parses the whole buffer again into a
            // fresh Request, so a partial attempt leaves no headers behind.
            if (!parse(connection->buffer, request)) {
                return;
            }
            connection->answered = true;
            answer(socket, _owner.respond(request));
        });
    }

    // Returns false while the blank line or part of the body is still to come. "GET /a?b=1
    // HTTP/1.1" gives method "GET" and target "/a?b=1". Lines are split at '\n', and trimming
    // removes the '\r' left on each.
    static bool parse(const QByteArray& buffer, HttpTestServer::Request& request) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            return false;
        }
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        qint64 length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon <= 0) {
                continue;
            }
            const QByteArray name = lines[i].left(colon).trimmed();
            const QByteArray value = lines[i].mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
                // A value that is no number becomes 0, which means no body; if the header is
                // repeated, the last one counts.
                length = value.toLongLong();
            }
        }
        // The 4 is the blank line's "\r\n\r\n". With Content-Length 10 and 6 body bytes received,
        // 6 < 10 asks for more data.
        if (buffer.size() - (end + 4) < length) {
            return false;
        }
        request.body = buffer.mid(end + 4, length);
        return true;
    }

    static QByteArray reason(int status) {
        switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 304:
            return "Not Modified";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
        }
    }

    void answer(QTcpSocket* socket, HttpTestServer::Response response) {
        // The request is already recorded by now; the socket simply stays open until the peer
        // closes it.
        if (response.neverAnswer) {
            return;
        }
        QPointer<QTcpSocket> guard(socket);
        // The socket is the timer's context, so a peer that leaves during the delay cancels the
        // answer. The response is captured by value because the parameter is gone by then.
        QTimer::singleShot(response.delayMs, socket, [this, guard, response] {
            if (!guard) {
                return;
            }
            QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                              reason(response.status) + "\r\n";
            for (const auto& [name, value] : response.headers) {
                head += name + ": " + value + "\r\n";
            }
            // The length is that of the full body, taken before dropAfter cuts it, so a dropped
            // answer breaks its own promise.
            if (response.sendContentLength && !response.endless) {
                head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
            }
            head += "Connection: close\r\n\r\n";
            guard->write(head);
            if (response.endless) {
                sendForever(guard, response.body.isEmpty() ? QByteArray("x") : response.body);
                return;
            }
            QByteArray body = response.body;
            bool drop = false;
            // With a 10-byte body, dropAfter 4 sends 4 bytes and resets the connection; dropAfter
            // 10 or more sends everything and closes normally.
            if (response.dropAfter >= 0 && response.dropAfter < body.size()) {
                body.truncate(response.dropAfter);
                drop = true;
            }
            sendBody(guard, body, response.chunkSize, response.chunkDelayMs, drop);
        });
    }

    // Sends one piece and schedules itself for the rest: 10 bytes with chunkSize 4 go out as 4, 4
    // and 2, and the last call closes the connection. A chunkSize of 0 or less sends all at once.
    void sendBody(QPointer<QTcpSocket> socket, QByteArray rest, int chunkSize, int chunkDelayMs,
                  bool drop) {
        if (!socket) {
            return;
        }
        if (chunkSize <= 0 || rest.size() <= chunkSize) {
            socket->write(rest);
            finish(socket, drop);
            return;
        }
        socket->write(rest.left(chunkSize));
        // Hands the piece to the system now, so that it isn't merged with the next one in Qt's
        // write buffer.
        socket->flush();
        QTimer::singleShot(chunkDelayMs, socket,
                           [this, socket, rest = rest.mid(chunkSize), chunkSize, chunkDelayMs,
                            drop] { sendBody(socket, rest, chunkSize, chunkDelayMs, drop); });
    }

    // Keeps a few copies of the piece queued and tops them up as they go out.
    static void sendForever(QTcpSocket* socket, const QByteArray& piece) {
        // The threshold is at least 65536 bytes (4 * 16384), so that even a one-byte piece keeps
        // the socket busy between bytesWritten signals.
        const auto topUp = [socket, piece] {
            while (socket->bytesToWrite() < 4 * qint64(qMax(piece.size(), qsizetype(16384)))) {
                socket->write(piece);
            }
        };
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, topUp);
        topUp();
    }

    static void finish(QTcpSocket* socket, bool drop) {
        if (drop) {
            // An abrupt end: the peer sees the connection reset before the promised length.
            socket->flush();
            socket->abort();
            return;
        }
        // Closes only after the buffered data has been written, whereas abort() throws it away.
        socket->disconnectFromHost();
    }

    HttpTestServer& _owner;
    QTcpServer* _server = nullptr;
};

QByteArray HttpTestServer::Request::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

// The worker has no parent, as moveToThread() requires, and is deleted through the thread's
// finished signal.
HttpTestServer::HttpTestServer() : _thread(std::make_unique<QThread>()) {
    _worker = new HttpTestServerWorker(*this);
    _worker->moveToThread(_thread.get());
    QObject::connect(_thread.get(), &QThread::finished, _worker, &QObject::deleteLater);
    _thread->start();
    // Blocks until the worker is listening, so _port is set before the constructor returns and
    // port() needs no lock.
    QMetaObject::invokeMethod(
        _worker, [this] { _port = _worker->start(); }, Qt::BlockingQueuedConnection);
}

// Waiting here keeps the mutex, the routes and the recorded requests alive until the worker can no
// longer use them.
HttpTestServer::~HttpTestServer() {
    _thread->quit();
    _thread->wait();
}

QString HttpTestServer::url(const QString& target) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(_port).arg(target);
}

void HttpTestServer::route(const QByteArray& path, Response response) {
    QMutexLocker lock(&_mutex);
    _routes[path] = std::move(response);
}

void HttpTestServer::setFallback(Handler handler) {
    QMutexLocker lock(&_mutex);
    _fallback = std::move(handler);
}

QList<HttpTestServer::Request> HttpTestServer::requests() const {
    QMutexLocker lock(&_mutex);
    return _requests;
}

// Compares without the query, as respond() does: "/a?x=1" counts for "/a". Requests that ended in
// a 404 count too.
int HttpTestServer::requestCount(const QByteArray& path) const {
    QMutexLocker lock(&_mutex);
    int count = 0;
    for (const Request& request : _requests) {
        if (request.target.split('?').first() == path) {
            ++count;
        }
    }
    return count;
}

HttpTestServer::Response HttpTestServer::respond(const Request& request) {
    QMutexLocker lock(&_mutex);
    _requests.append(request);
    const QByteArray path = request.target.split('?').first();
    if (auto it = _routes.find(path); it != _routes.end()) {
        return it->second;
    }
    if (_fallback) {
        // The handler runs on a copy and without the lock, so it may call route() or requests()
        // itself; the mutex isn't recursive and would deadlock. It runs on the worker's thread.
        Handler handler = _fallback;
        lock.unlock();
        return handler(request);
    }
    Response notFound;
    notFound.status = 404;
    notFound.body = "not found";
    return notFound;
}
