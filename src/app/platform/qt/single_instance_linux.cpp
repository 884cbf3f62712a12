#include "platform/qt/single_instance_linux.h"

#include "platform/process_lock.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <algorithm>

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Requests are one line: "activate", a space and the link in UTF-8 (nothing after the space
// when there is no link). The answer, once the window is up, is "ok".
constexpr const char* requestPrefix = "activate ";
constexpr const char* answerLine = "ok\n";
// A second start that connects and then says nothing is dropped after this long.
constexpr int idleRequestMs = 15000;

// Both ends only talk to a process of the same user: the socket lives in a folder of the
// user's, but the temporary folder fallback is shared with everyone.
bool peerIsSameUser(qintptr descriptor) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        return false;
    }
    return credentials.uid == ::getuid();
}

QString linkOf(const QStringList& arguments) {
    QString link = arguments.value(1);
    link.remove(QLatin1Char('\r'));
    link.remove(QLatin1Char('\n'));
    return link.trimmed();
}

enum class Attempt { nobodyListens, handedOver, failed };

Attempt handOver(const QString& path, const QString& link, std::chrono::milliseconds limit,
                 QString* error) {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(2000)) {
        // No socket, a socket nobody listens on (a crashed run), or something else at the
        // path: in every case there is no first instance to hand over to.
        return Attempt::nobodyListens;
    }
    if (!peerIsSameUser(socket.socketDescriptor())) {
        *error = QStringLiteral("the socket %1 belongs to another user").arg(path);
        return Attempt::failed;
    }
    socket.write(QByteArray(requestPrefix) + link.toUtf8() + '\n');
    const QDeadlineTimer deadline(limit);
    QByteArray answer;
    while (!answer.contains('\n') && answer.size() <= 64) {
        if (socket.bytesAvailable() == 0 &&
            !socket.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 0)))) {
            break;
        }
        answer += socket.readAll();
    }
    answer += socket.readAll();
    if (answer == answerLine) {
        return Attempt::handedOver;
    }
    if (!answer.contains('\n')) {
        *error = socket.state() == QLocalSocket::ConnectedState
                     ? QStringLiteral("the running instance did not answer in time")
                     : QStringLiteral("the running instance closed the connection");
    } else {
        *error = QStringLiteral("the running instance gave an unexpected answer");
    }
    return Attempt::failed;
}

} // namespace

SingleInstanceServer::SingleInstanceServer(QLocalServer* server, QString path)
    : _server(server), _path(std::move(path)) {
    _server->setParent(this);
    connect(_server, &QLocalServer::newConnection, this, &SingleInstanceServer::accept);
}

SingleInstanceServer::~SingleInstanceServer() {
    // Closing removes the socket file, so the next start listens at once.
    _server->close();
}

void SingleInstanceServer::setActivationHandler(std::function<void(const QString&)> handler) {
    _handler = std::move(handler);
    while (_handler && !_waiting.isEmpty()) {
        const Waiting next = _waiting.takeFirst();
        answer(next.socket, next.link);
    }
}

void SingleInstanceServer::accept() {
    while (QLocalSocket* socket = _server->nextPendingConnection()) {
        if (!peerIsSameUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto* idle = new QTimer(socket);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, socket, [this, socket] {
            // Waiting for the handler is not idling: only a request that never came is.
            for (const Waiting& waiting : std::as_const(_waiting)) {
                if (waiting.socket == socket) {
                    return;
                }
            }
            socket->abort();
        });
        idle->start(idleRequestMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            _waiting.removeIf(
                [socket](const Waiting& waiting) { return waiting.socket == socket; });
            socket->deleteLater();
        });
        read(socket);
    }
}

void SingleInstanceServer::read(QLocalSocket* socket) {
    if (socket->property("teko_request_read").toBool()) {
        return;
    }
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > requestLimit) {
            socket->abort();
        }
        return;
    }
    const QByteArray line = socket->readLine(requestLimit + 1);
    const QByteArray prefix(requestPrefix);
    if (!line.endsWith('\n') || !line.startsWith(prefix)) {
        socket->abort();
        return;
    }
    socket->setProperty("teko_request_read", true);
    const QString link = QString::fromUtf8(line.mid(prefix.size()).chopped(1)).trimmed();
    if (!_handler) {
        _waiting.append(Waiting{socket, link});
        return;
    }
    answer(socket, link);
}

void SingleInstanceServer::answer(QLocalSocket* socket, const QString& link) {
    try {
        _handler(link);
    } catch (const std::exception&) {
        // The window could not be brought up; the second start still gets its answer, as
        // the link was taken.
    }
    socket->write(answerLine);
    socket->flush();
    socket->disconnectFromServer();
}

QString SingleInstance::defaultSocketPath() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) {
        return QDir(runtime).filePath(QStringLiteral("teko-vpn.socket"));
    }
    return QDir(QDir::tempPath())
        .filePath(QStringLiteral("teko-vpn-%1.socket").arg(qulonglong(::getuid())));
}

SingleInstance::Claim SingleInstance::claimOrHandOver(const QStringList& arguments,
                                                      const Options& options) {
    const QString path = options.socketPath.isEmpty() ? defaultSocketPath() : options.socketPath;
    const QString lockPath =
        options.lockPath.isEmpty() ? path + QStringLiteral(".lock") : options.lockPath;
    Claim claim;

    // Held while deciding: a start that comes at the same moment waits here and then finds
    // this one listening. A crashed run holds no lock (the kernel let it go with the run).
    ProcessLock lock(lockPath);
    switch (lock.lock(options.lockLimit)) {
    case ProcessLock::Outcome::locked:
        break;
    case ProcessLock::Outcome::busy:
        claim.outcome = Outcome::failed;
        claim.error = QStringLiteral("another start holds %1").arg(lockPath);
        return claim;
    case ProcessLock::Outcome::permissionDenied:
    case ProcessLock::Outcome::failed:
        claim.outcome = Outcome::failed;
        claim.error = QStringLiteral("cannot lock %1").arg(lockPath);
        return claim;
    }

    QString error;
    switch (handOver(path, linkOf(arguments), options.handOverLimit, &error)) {
    case Attempt::handedOver:
        claim.outcome = Outcome::handedOver;
        return claim;
    case Attempt::failed:
        claim.outcome = Outcome::failed;
        claim.error = error;
        return claim;
    case Attempt::nobodyListens:
        break;
    }

    // Nobody listens: whatever is left at the path is a crashed run's socket.
    QLocalServer::removeServer(path);
    auto* server = new QLocalServer;
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        claim.error = QStringLiteral("cannot listen on %1: %2").arg(path, server->errorString());
        delete server;
        return claim;
    }
    claim.server.reset(new SingleInstanceServer(server, path));
    return claim;
}
