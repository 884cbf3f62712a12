#pragma once
// A stand-in for the service's update endpoint on a local HTTP server: "/api/app/update"
// answers with the info set here, and installer files are served under "/files/".

#include "http_test_server.h"

#include <QByteArray>
#include <QString>

class UpdateEndpoint {
public:
    static constexpr const char* infoPath = "/api/app/update";

    HttpTestServer& server() { return _server; }
    // The API base URL to give the controller (scheme, host and port).
    QString apiBase() const;

    // The answer of the update endpoint: the body as given, as JSON, with a status.
    void setInfo(const QByteArray& json, int status = 200);
    void setInfoResponse(HttpTestServer::Response response);

    // Serves `bytes` at "/files/" + path and answers its URL.
    QString serveFile(const QString& path, const QByteArray& bytes);
    // The same with a response that misbehaves (the body is set to `bytes`).
    QString serveFile(const QString& path, const QByteArray& bytes,
                      HttpTestServer::Response response);
    // The URL of a file path (served or not).
    QString fileUrl(const QString& path) const;

    int infoRequests() const;
    int fileRequests(const QString& path) const;
    // The query the last info request was sent with, decoded.
    QString lastInfoQuery() const;

    // Lower-case hexadecimal SHA-256 of bytes.
    static QString sha256(const QByteArray& bytes);

private:
    HttpTestServer _server;
};
