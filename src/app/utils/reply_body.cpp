#include "utils/reply_body.h"

#include <QNetworkReply>
#include <QNetworkRequest>

ReplyBody::ReplyBody(QNetworkReply* reply, qint64 limit, Sink sink)
    : _reply(reply), _limit(limit), _sink(std::move(sink)) {
    // The network thread reads ahead of this one without bound by default, posting every
    // piece here: a fast sender then outruns the reading, the memory grows and a stop waits
    // behind the backlog. A bounded buffer makes that thread wait for the reading instead.
    reply->setReadBufferSize(readAhead);
    connect(reply, &QNetworkReply::metaDataChanged, this, &ReplyBody::checkAnnouncedLength);
    connect(reply, &QNetworkReply::readyRead, this, &ReplyBody::readAvailable);
}

QByteArray ReplyBody::take() {
    if (_reply->isOpen()) {
        readAvailable();
    }
    return std::exchange(_bytes, QByteArray());
}

void ReplyBody::checkAnnouncedLength() {
    // A body announced larger than the limit is refused before its first byte. (With a
    // compressed body this is the length on the wire; the decoded pieces are held to the
    // limit as they come.)
    const QVariant announced = _reply->header(QNetworkRequest::ContentLengthHeader);
    if (!_stopped && announced.isValid() && announced.toLongLong() > _limit) {
        _exceeded = true;
        stop();
    }
}

void ReplyBody::readAvailable() {
    const QByteArray piece = _reply->readAll();
    if (_stopped || piece.isEmpty()) {
        // Whatever still comes in before the abort takes effect is dropped unread.
        return;
    }
    if (piece.size() > _limit - _received) {
        _exceeded = true;
        _bytes.clear();
        stop();
        return;
    }
    _received += piece.size();
    if (!_sink) {
        _bytes += piece;
        return;
    }
    _sinkError = _sink(piece);
    if (!_sinkError.isEmpty()) {
        stop();
    }
}

void ReplyBody::stop() {
    _stopped = true;
    // Nothing more is wanted: the network thread stops reading ahead while the abort is queued.
    _reply->setReadBufferSize(1);
    // Queued: aborting finishes the reply, and whoever waits for that may delete the reply
    // and this object, which must not happen inside the reply's own signal.
    QMetaObject::invokeMethod(_reply, &QNetworkReply::abort, Qt::QueuedConnection);
}
