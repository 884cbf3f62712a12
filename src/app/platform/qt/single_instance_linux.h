#pragma once
// One running program per user session on Linux. The first start listens on a local socket
// in the user's runtime folder; a later start connects, hands over its link (or nothing, to
// just bring the window up), waits until the first one has acted on it, and exits. A lock
// file around the decision makes two starts at the same moment end with one listener, and a
// socket left by a crashed run is taken over.
//
// Call claimOrHandOver() once the QApplication exists and before the window is made.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;

// The first instance's end of the socket. Requests that arrive before a handler is set wait
// (their senders keep waiting too) and are handled, in order, when it is set.
class SingleInstanceServer final : public QObject {
    Q_OBJECT
public:
    ~SingleInstanceServer() override;

    // `handler` gets the handed-over link (empty when the second start had none) and should
    // bring the window to the front; the second start is released when it returns.
    void setActivationHandler(std::function<void(const QString& link)> handler);
    const QString& socketPath() const { return _path; }

    // The longest request accepted; a longer one is dropped.
    static constexpr qsizetype requestLimit = 64 * 1024;

private:
    friend class SingleInstance;
    SingleInstanceServer(QLocalServer* server, QString path);
    void accept();
    void read(QLocalSocket* socket);
    void answer(QLocalSocket* socket, const QString& link);

    QLocalServer* _server;
    QString _path;
    std::function<void(const QString&)> _handler;
    struct Waiting {
        QLocalSocket* socket;
        QString link;
    };
    QList<Waiting> _waiting;
};

class SingleInstance {
public:
    struct Options {
        QString socketPath; // empty: defaultSocketPath()
        QString lockPath;   // empty: the socket's path + ".lock"
        // How long a second start waits for the first one to act on its request.
        std::chrono::milliseconds handOverLimit{10000};
        // How long a start waits for another start's decision (the lock).
        std::chrono::milliseconds lockLimit{10000};
    };

    enum class Outcome {
        // This is the first instance; `server` listens (empty when it could not, see error).
        first,
        // Another instance took the link and raised its window: exit with 0.
        handedOver,
        // Another instance is there but did not confirm (see error): exit with 1.
        failed,
    };

    struct Claim {
        Outcome outcome = Outcome::first;
        std::unique_ptr<SingleInstanceServer> server;
        QString error;
    };

    // `arguments` as the program got them, its own name first; the first argument after it
    // is the link handed over.
    static Claim claimOrHandOver(const QStringList& arguments, const Options& options);
    static Claim claimOrHandOver(const QStringList& arguments) {
        return claimOrHandOver(arguments, Options{});
    }

    // $XDG_RUNTIME_DIR/teko-vpn.socket, or the temporary folder's teko-vpn-<uid>.socket
    // when there is no runtime folder.
    static QString defaultSocketPath();
};
