#pragma once
// Holds a network reply for the coroutine that waits for it. The reply also belongs to its
// manager, which deletes it when the manager goes first; the holder then has nothing left
// to do. Otherwise the reply is aborted and deleted later: it may have finished inside its
// own signal, where the coroutine resumed.

#include <QNetworkReply>
#include <QPointer>

class ReplyOwner {
public:
    explicit ReplyOwner(QNetworkReply* reply) : _reply(reply) {}
    ~ReplyOwner() {
        if (_reply) {
            QObject::disconnect(_reply, nullptr, nullptr, nullptr);
            _reply->abort();
            _reply->deleteLater();
        }
    }
    ReplyOwner(const ReplyOwner&) = delete;
    ReplyOwner& operator=(const ReplyOwner&) = delete;

    QNetworkReply* get() const { return _reply; }
    QNetworkReply* operator->() const { return _reply; }
    // False once the manager deleted the reply.
    explicit operator bool() const { return !_reply.isNull(); }

private:
    QPointer<QNetworkReply> _reply;
};
