#include "features/update/installer_download.h"

#include "features/update/reply_owner.h"

#include "config/build_settings.h"
#include "l10n/l10n.h"
#include "platform/durable_file.h"
#include "platform/owner_only.h"
#include "utils/errors.h"
#include "utils/logger.h"
#include "utils/reply_body.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent>

#include <algorithm>

namespace {

// A failure on the way to the server or while the body came: a time-out, a refused or lost
// connection. On the last address it becomes the message that asks to check the connection.
class UnreachableFailure : public Failure {
public:
    using Failure::Failure;
};

// Sorts a reply's error into the group that fetch turns into UnreachableFailure.
// OperationCanceledError is not listed: a reply aborted by the watchdog is recognised by fetch's
// own timedOut flag, which is tested earlier.
bool isNetworkError(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::UnknownProxyError:
        return true;
    default:
        return false;
    }
}

// Qt now and then ends a reply whose connection closed mid-body without an error, so what
// arrived is held against the announced length (which a compressed body does not give).
bool cutShort(const QNetworkReply& reply, qint64 received) {
    // With an announced length of 1000 and 600 bytes received this answers true. Without a
    // Content-Length, as in a chunked answer, there is nothing to compare and it answers false.
    // For a compressed body the header counts the packed bytes while `received` counts the
    // unpacked ones.
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    const QVariant announced = reply.header(QNetworkRequest::ContentLengthHeader);
    return (encoding.isEmpty() || encoding == "identity") && announced.isValid() &&
           announced.toLongLong() != received;
}

constexpr qint64 readBufferSize = 1024 * 1024;

// 30000 ms becomes "30" and 1500 ms becomes "1.5".
QString secondsText(std::chrono::milliseconds limit) {
    return QString::number(double(limit.count()) / 1000.0);
}

// Answers nothing when opening or any read fails, so a partly read file never yields a digest. An
// empty file is no failure: it yields the digest of no data.
std::optional<QString> hashFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // Large reads: the hash's own reading of a device goes a kilobyte at a time.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(1024 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(buffer.data(), buffer.size());
        if (read < 0) {
            return std::nullopt;
        }
        if (read == 0) {
            break;
        }
        hash.addData(QByteArrayView(buffer.constData(), read));
    }
    return QString::fromLatin1(hash.result().toHex());
}

// Announces the share received in steps of at least one percent, and its end.
class ProgressSteps {
public:
    explicit ProgressSteps(const InstallerDownload::Progress& progress) : _progress(progress) {}
    void start() {
        _published = 0.0;
        publish(0.0);
    }
    // The answer names no size: the share cannot be told until the end (the window then
    // shows a download of unknown progress rather than one stuck at 0 %).
    void unknown() const {
        if (_progress) {
            _progress(std::nullopt);
        }
    }
    void received(qint64 bytes, std::optional<qint64> total) {
        if (!total) {
            return;
        }
        const double share = std::clamp(double(bytes) / double(*total), 0.0, 1.0);
        if (share - _published >= 0.01 || (share >= 1.0 && _published < 1.0)) {
            _published = share;
            publish(share);
        }
    }

private:
    void publish(double share) const {
        if (_progress) {
            _progress(share);
        }
    }

    const InstallerDownload::Progress& _progress;
    double _published = 0.0;
};

// One address into the partial file. Throws on any failure; the caller removes the file.
QCoro::Task<> fetch(QNetworkAccessManager* manager, QString address, QString partPath, qint64 size,
                    InstallerDownload::Limits limits, InstallerDownload::Progress progress) {
    ProgressSteps steps(progress);
    steps.start();

    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    // Only HTTP: the network layer would also read local files and data: addresses.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        throw Failure(QStringLiteral("download: not an HTTP address"));
    }

    QFile file(partPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, OwnerOnly::filePermissions)) {
        throw Failure(QStringLiteral("download: ") + file.errorString());
    }

    QNetworkRequest request(url);
    const ReplyOwner reply(manager->get(request));
    // Without a bound the network layer reads as fast as the line allows and queues the
    // pieces for this thread: a fast server would put most of the installer in memory.
    reply->setReadBufferSize(readBufferSize);

    // One watchdog: first the wait for the answer, then the wait between pieces of the body.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&watchdog, &QTimer::timeout, reply.get(), [&] {
        timedOut = true;
        reply->abort();
    });
    std::optional<qint64> total;
    int status = 0;
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &watchdog, [&] {
        status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (size >= 1) {
            total = size;
        } else if (length.isValid() && length.toLongLong() > 0) {
            total = length.toLongLong();
        } else {
            total.reset();
            if (status == 200) {
                steps.unknown();
            }
        }
        watchdog.start(limits.inactivity);
    });
    watchdog.start(limits.response);

    qint64 written = 0;
    const ReplyBody body(reply.get(), limits.body, [&](const QByteArray& piece) {
        if (status != 200) {
            return QString();
        }
        if (file.write(piece) != piece.size()) {
            return file.errorString();
        }
        written += piece.size();
        watchdog.start(limits.inactivity);
        steps.received(written, total);
        return QString();
    });
    co_await reply.get();
    if (!reply) {
        throw Failure(QStringLiteral("download: cancelled"));
    }
    watchdog.stop();

    const QVariant finalStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (finalStatus.isValid() && finalStatus.toInt() != 200) {
        throw Failure(L10n::instance().s().updateDownloadHttp(finalStatus.toInt()));
    }
    if (timedOut) {
        throw UnreachableFailure(
            QStringLiteral("download: no data for %1 s")
                .arg(secondsText(status ? limits.inactivity : limits.response)));
    }
    if (!body.sinkError().isEmpty()) {
        throw Failure(QStringLiteral("download: ") + body.sinkError());
    }
    if (body.exceeded()) {
        throw Failure(QStringLiteral("download: larger than %1 bytes").arg(limits.body));
    }
    if (reply->error() != QNetworkReply::NoError) {
        const QString message = QStringLiteral("download: ") + reply->errorString();
        if (isNetworkError(reply->error())) {
            throw UnreachableFailure(message);
        }
        throw Failure(message);
    }
    if (cutShort(*reply.get(), written)) {
        throw UnreachableFailure(
            QStringLiteral("download: the connection closed after %1 bytes").arg(written));
    }
    QString syncError;
    if (!file.flush() || !DurableFile::sync(file.handle(), &syncError)) {
        throw Failure(QStringLiteral("download: ") +
                      (syncError.isEmpty() ? file.errorString() : syncError));
    }
    file.close();
}

// After a failed address: the last one's failure ends the download (a connection that could
// not be made or kept as the can't-reach message), an earlier one's is logged.
void failOrLog(const std::exception_ptr& failure, const QString& address, bool last) {
    // Rethrowing is how the stored exception is sorted by its type. UnreachableFailure must be
    // caught before the general handler, which would pass its technical text on.
    try {
        std::rethrow_exception(failure);
    } catch (const UnreachableFailure&) {
        if (last) {
            throw Failure(L10n::instance().s().updateServerUnreachable());
        }
        logVpnError(QStringLiteral("Обновление: ") + address +
                        QStringLiteral(" не отдал файл, пробуем запасной"),
                    currentErrorText());
    } catch (...) {
        if (last) {
            throw;
        }
        logVpnError(QStringLiteral("Обновление: ") + address +
                        QStringLiteral(" не отдал файл, пробуем запасной"),
                    currentErrorText());
    }
}

} // namespace

InstallerDownload::Limits::Limits() : body(BuildSettings::updateInstallerLimit) {}

QString InstallerDownload::defaultFolder() {
    return QDir(QDir::tempPath()).filePath(QStringLiteral("updates"));
}

InstallerDownload::InstallerDownload(QNetworkAccessManager* manager, QString folder, Limits limits,
                                     Progress progress)
    : _manager(manager), _folder(std::move(folder)), _limits(limits),
      _progress(std::move(progress)) {}

// A name such as "a/setup.exe" gives setup.exe directly in the folder, while ".." is refused with
// a Failure.
QString InstallerDownload::installerPath(const UpdateDownload& download) const {
    const std::optional<QString> name = UpdateDownload::installerFileName(download.name);
    if (!name) {
        throw Failure(L10n::instance().s().updateBadFileName());
    }
    return QDir(_folder).filePath(*name);
}

QCoro::Task<std::optional<QString>> InstallerDownload::sha256OfFile(QString path) {
    co_return co_await QtConcurrent::run(hashFile, path);
}

QCoro::Task<QString> InstallerDownload::run(UpdateDownload download) const {
    const QString target = installerPath(download);
    // hashFile writes lower-case digits, so an announced "AB12" must become "ab12" for the
    // comparisons below. A missing digest and an empty one are both refused before the disk or the
    // network is touched.
    const QString expected = download.sha256.value_or(QString()).toLower();
    if (expected.isEmpty()) {
        throw Failure(QStringLiteral("download: no SHA-256 to check the file against"));
    }
    if (!OwnerOnly::makeDir(_folder)) {
        throw Failure(QStringLiteral("download: cannot create the folder ") + _folder);
    }
    if (QFileInfo(target).isFile()) {
        const std::optional<QString> onDisk = co_await sha256OfFile(target);
        // An unreadable file gives an empty optional, which never equals the digest, so it is
        // downloaded anew just like a file with other contents.
        if (onDisk == expected) {
            co_return target;
        }
    }

    const QString part = target + QStringLiteral(".part");
    QStringList addresses{download.url};
    if (download.fallbackUrl && !download.fallbackUrl->isEmpty()) {
        addresses.append(*download.fallbackUrl);
    }
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        const QString address = addresses.at(i);
        // The exception is kept rather than handled in place, so that a wrong digest, found after
        // the try block, can join the same clean-up below. C++ also allows no co_await inside a
        // handler.
        std::exception_ptr failure;
        try {
            co_await fetch(_manager, address, part, download.size, _limits, _progress);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) {
            const std::optional<QString> received = co_await sha256OfFile(part);
            if (received == expected) {
                // This is the only way out of the loop without an exception, since failOrLog
                // throws for the last address. Below the loop the partial file is therefore
                // present and has the expected digest.
                break;
            }
            failure = std::make_exception_ptr(Failure(L10n::instance().s().updateFileCorrupted()));
        }
        // Removal comes first because failOrLog may throw.
        QFile::remove(part);
        failOrLog(failure, address, i + 1 == addresses.size());
    }

    QString error;
    if (!DurableFile::replace(part, target, &error)) {
        QFile::remove(part);
        throw Failure(QStringLiteral("download: ") + error);
    }
    DurableFile::syncDir(_folder);
    // This also covers a download of unknown total, which has announced nothing since 0.0. The
    // early return for a file already on disk announces no progress at all.
    if (_progress) {
        _progress(1.0);
    }
    co_return target;
}
