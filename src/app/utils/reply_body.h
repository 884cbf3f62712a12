#pragma once
// A network reply's body read as it arrives, within a size limit. A body announced or grown
// past the limit stops the transfer at once, so a server that sends without end costs neither
// memory nor time. The pieces are kept for the caller or handed to a sink as they come.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <limits>

class QNetworkReply;

class ReplyBody : public QObject {
public:
    // Takes each piece; a non-empty answer is an error that stops the transfer.
    using Sink = std::function<QString(const QByteArray& piece)>;
    static constexpr qint64 unlimited = std::numeric_limits<qint64>::max();
    // How far the network thread may read ahead of the pieces taken here.
    static constexpr qint64 readAhead = 1024 * 1024;

    // Starts reading `reply` (which must outlive this object or be deleted with it). Without
    // a sink the pieces are kept.
    ReplyBody(QNetworkReply* reply, qint64 limit, Sink sink = {});

    // The body went over the limit (by its announced length or by what arrived); the
    // transfer was stopped.
    bool exceeded() const { return _exceeded; }
    // What the sink answered when it stopped the transfer, else empty.
    const QString& sinkError() const { return _sinkError; }
    // Body bytes taken so far, kept or handed to the sink.
    qint64 received() const { return _received; }
    qint64 limit() const { return _limit; }
    // Reads what is left in the reply and hands the kept bytes over (empty with a sink or
    // once the limit was crossed).
    QByteArray take();

private:
    void checkAnnouncedLength();
    void readAvailable();
    void stop();

    QNetworkReply* _reply;
    qint64 _limit;
    Sink _sink;
    QByteArray _bytes;
    qint64 _received = 0;
    bool _exceeded = false;
    bool _stopped = false;
    QString _sinkError;
};
