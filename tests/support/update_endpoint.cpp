/*
 * Puts update answers and installer files on the local HTTP server as routes, and answers
 * questions about past requests from what that server recorded. The class holds no state besides
 * the server.
 */
#include "update_endpoint.h"

#include <QCryptographicHash>
#include <QUrl>

QString UpdateEndpoint::apiBase() const {
    QString base = _server.url(QStringLiteral("/"));
    // The URL of "/" ends in a slash; without it, a path such as infoPath can be appended
    // directly.
    base.chop(1);
    return base;
}

void UpdateEndpoint::setInfo(const QByteArray& json, int status) {
    HttpTestServer::Response response;
    response.status = status;
    response.headers = {{"Content-Type", "application/json"}};
    response.body = json;
    setInfoResponse(response);
}

void UpdateEndpoint::setInfoResponse(HttpTestServer::Response response) {
    _server.route(infoPath, std::move(response));
}

QString UpdateEndpoint::serveFile(const QString& path, const QByteArray& bytes) {
    return serveFile(path, bytes, HttpTestServer::Response{});
}

QString UpdateEndpoint::serveFile(const QString& path, const QByteArray& bytes,
                                  HttpTestServer::Response response) {
    response.body = bytes;
    // The default type is for a response without headers; one that brings any header keeps its own
    // set unchanged.
    if (response.headers.isEmpty()) {
        response.headers = {{"Content-Type", "application/octet-stream"}};
    }
    _server.route(QByteArray("/files/") + path.toUtf8(), std::move(response));
    return fileUrl(path);
}

QString UpdateEndpoint::fileUrl(const QString& path) const {
    return _server.url(QStringLiteral("/files/") + path);
}

int UpdateEndpoint::infoRequests() const {
    return _server.requestCount(infoPath);
}

int UpdateEndpoint::fileRequests(const QString& path) const {
    return _server.requestCount(QByteArray("/files/") + path.toUtf8());
}

QString UpdateEndpoint::lastInfoQuery() const {
    const QList<HttpTestServer::Request> requests = _server.requests();
    // Searched from the end of the list, so the first match is the latest info request.
    for (auto it = requests.crbegin(); it != requests.crend(); ++it) {
        const QByteArray target = it->target;
        if (target.startsWith(infoPath)) {
            const qsizetype question = target.indexOf('?');
            // A target ending in "?v=1%2B2" gives "v=1+2"; without a question mark, or without any
            // info request, the answer is a null string.
            return question < 0 ? QString() : QUrl::fromPercentEncoding(target.mid(question + 1));
        }
    }
    return {};
}

QString UpdateEndpoint::sha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}
