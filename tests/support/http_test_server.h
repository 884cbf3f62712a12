#pragma once
// A real HTTP/1.1 server on 127.0.0.1 for tests, on a port the OS picks. It runs on its own
// thread, so it keeps answering while a test blocks (waiting for a child process, say).
// Each route gives a canned response that can also misbehave the way real servers do:
// answer late, trickle the body, drop the connection mid-body, never answer, or never end.

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>

#include <functional>
#include <map>
#include <memory>

class QThread;
class HttpTestServerWorker;

class HttpTestServer {
public:
    struct Request {
        QByteArray method;
        QByteArray target; // path with query, as sent
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // The first value of a header (case-insensitive name), or a null array.
        QByteArray header(const QByteArray& name) const;
    };

    struct Response {
        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        int delayMs = 0;          // wait before sending anything
        int chunkSize = 0;        // > 0: send the body in pieces of this size ...
        int chunkDelayMs = 0;     // ... this far apart
        qint64 dropAfter = -1;    // >= 0: close the connection after this many body bytes
        bool neverAnswer = false; // read the request, then stay silent
        bool sendContentLength = true;
        bool endless = false; // send the body over and over, without a length, until the
                              // peer goes away
    };

    using Handler = std::function<Response(const Request&)>;

    HttpTestServer();
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    quint16 port() const { return _port; }
    QString url(const QString& target = QStringLiteral("/")) const;

    // A fixed response for a path (the query is ignored when matching).
    void route(const QByteArray& path, Response response);
    // A handler for every path without a route.
    void setFallback(Handler handler);
    QList<Request> requests() const;
    int requestCount(const QByteArray& path) const;

private:
    friend class HttpTestServerWorker;
    Response respond(const Request& request);

    mutable QMutex _mutex;
    std::map<QByteArray, Response> _routes;
    Handler _fallback;
    QList<Request> _requests;
    std::unique_ptr<QThread> _thread;
    HttpTestServerWorker* _worker = nullptr;
    quint16 _port = 0;
};
