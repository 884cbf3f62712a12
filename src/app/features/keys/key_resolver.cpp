#include "features/keys/key_resolver.h"

#include "config/build_settings.h"
#include "features/keys/device_id.h"
#include "features/subscriptions/subscription_headers.h"
#include "l10n/l10n.h"
#include "storage/kv_store.h"
#include "utils/errors.h"
#include "utils/logger.h"
#include "utils/reply_body.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QUrl>

#include <memory>

namespace {

// Header values are bytes. Providers put raw UTF-8 in them (Cyrillic titles); anything that
// is not UTF-8 is read as Latin-1, which never fails.
QString headerText(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

HttpHeaders responseHeaders(const QNetworkReply& reply) {
    HttpHeaders headers;
    for (const auto& [name, value] : reply.rawHeaderPairs()) {
        headers.append({QString::fromLatin1(name), headerText(value)});
    }
    return headers;
}

// The media type and the charset parameter (empty when absent) of a content type.
std::pair<QByteArray, QByteArray> splitContentType(const QByteArray& contentType) {
    const QList<QByteArray> parts = contentType.split(';');
    QByteArray charset;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const qsizetype equals = parts[i].indexOf('=');
        if (equals < 0 || parts[i].left(equals).trimmed().toLower() != "charset") {
            continue;
        }
        charset = parts[i].mid(equals + 1).trimmed();
        if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"')) {
            charset = charset.mid(1, charset.size() - 2).trimmed();
        }
    }
    return {parts.value(0).trimmed().toLower(), charset};
}

QString decodeStrict(QStringDecoder& decoder, const QByteArray& bytes, const QByteArray& charset) {
    QString text = decoder(bytes);
    if (decoder.hasError()) {
        throw Failure(QStringLiteral("The response body is not valid %1 text")
                          .arg(QString::fromLatin1(charset)));
    }
    return text;
}

// The body as text, by the charset the content type names. Without one, JSON is UTF-8;
// anything else is UTF-8 when the bytes are UTF-8 and Latin-1 otherwise, so a plain list
// of links with non-ASCII names (sent as "text/plain" without a charset more often than
// not) keeps its names instead of turning them into mojibake.
QString decodeBody(const QByteArray& bytes, const QByteArray& contentType) {
    const auto [mediaType, charset] = splitContentType(contentType);
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData(), QStringDecoder::Flag::Stateless);
        if (decoder.isValid()) {
            return decodeStrict(decoder, bytes, charset);
        }
        // A charset nobody knows is treated as no charset at all.
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    if (mediaType == "application/json") {
        return decodeStrict(utf8, bytes, QByteArrayLiteral("UTF-8"));
    }
    QString text = utf8(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

QString secondsText(std::chrono::milliseconds limit) {
    return QString::number(double(limit.count()) / 1000.0);
}

QUrl parseUrl(const QString& text) {
    const QUrl url(text.trimmed());
    const QString scheme = url.scheme().toLower();
    // Only HTTP: the network layer would also read files and data: URLs.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty()) {
        throw Failure(QStringLiteral("Invalid subscription URL"));
    }
    return url;
}

void logReceived(const ResolvedKey& result, const QByteArray& contentType) {
    const QString dash = QStringLiteral("–");
    logVpnInfo(QStringLiteral("Подписка получена: ") + QString::number(result.body.size()) +
               QStringLiteral(" байт, content-type=") +
               (contentType.isEmpty() ? dash : headerText(contentType)) +
               QStringLiteral(", формат=") + result.format + QStringLiteral(", заголовок=") +
               result.meta.title.value_or(dash) + QStringLiteral(", routing=") +
               (result.meta.routing ? QStringLiteral("есть") : QStringLiteral("нет")));
}

// One attempt, without the "Connection error: " wrapping. The coroutine owns everything it
// uses: the network manager and the reply live in its frame, and the time limit aborts the
// reply, so the frame always ends and nothing outlives it.
QCoro::Task<ResolvedKey> fetchUnwrapped(QString text, KvStore* store,
                                        std::chrono::milliseconds limit, qint64 bodyLimit) {
    const QUrl url = parseUrl(text);

    QNetworkRequest request(url);
    request.setRawHeader(QByteArrayLiteral("User-Agent"), KeyResolver::userAgent());
    DeviceId deviceId(store ? *store : KvStore::instance());
    for (const auto& [name, value] : deviceId.headers()) {
        request.setRawHeader(name, value);
    }
    // The transfer time-out restarts on every byte; the wait below bounds the whole response.
    request.setTransferTimeout(int(limit.count()));

    QNetworkAccessManager manager;
    const std::unique_ptr<QNetworkReply> reply(manager.get(request));
    ReplyBody body(reply.get(), bodyLimit);
    const bool finished = co_await qCoro(reply.get()).waitForFinished(limit);
    if (!finished) {
        reply->abort();
        throw Failure(QStringLiteral("No complete response within %1 s").arg(secondsText(limit)));
    }

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && status.toInt() != 200) {
        throw Failure(QStringLiteral("Failed to load config: HTTP ") +
                      QString::number(status.toInt()));
    }
    if (body.exceeded()) {
        const qint64 mebibyte = 1024 * 1024;
        throw Failure(
            L10n::instance().s().subscriptionTooLarge((bodyLimit + mebibyte - 1) / mebibyte));
    }
    if (reply->error() == QNetworkReply::OperationCanceledError) {
        // Besides the size limit, only the transfer time-out cancels this reply.
        throw Failure(QStringLiteral("No response for %1 s").arg(secondsText(limit)));
    }
    if (reply->error() != QNetworkReply::NoError) {
        throw Failure(reply->errorString());
    }

    const QByteArray contentType = reply->rawHeader(QByteArrayLiteral("Content-Type"));
    ResolvedKey result;
    result.body = decodeBody(body.take(), contentType).trimmed();
    if (result.body.isEmpty()) {
        throw Failure(QStringLiteral("Received empty config from server"));
    }
    SubscriptionHeaders::Reading reading =
        SubscriptionHeaders::readChecked(responseHeaders(*reply));
    if (reading.problem) {
        throw Failure(*reading.problem);
    }
    result.meta = std::move(reading.meta);
    result.format = describeSubscriptionBody(result.body);
    logReceived(result, contentType);
    co_return result;
}

bool isBase64Char(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') ||
           u == u'+' || u == u'/' || u == u'=' || u == u'_' || u == u'-' || c.isSpace();
}

} // namespace

QString describeSubscriptionBody(const QString& text) {
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace()) {
        ++start;
    }
    const QStringView rest = QStringView(text).mid(start);
    if (rest.isEmpty()) {
        return SubscriptionFormat::empty.toString();
    }
    if (rest.contains(u"://")) {
        return SubscriptionFormat::links.toString();
    }
    if (rest.startsWith(u'{') || rest.startsWith(u'[')) {
        return SubscriptionFormat::json.toString();
    }
    if (rest.startsWith(u'<')) {
        return SubscriptionFormat::html.toString();
    }
    if (rest.startsWith(u"proxies:") || rest.startsWith(u"port:")) {
        return SubscriptionFormat::yaml.toString();
    }
    if (std::all_of(rest.begin(), rest.end(), isBase64Char)) {
        return SubscriptionFormat::base64.toString();
    }
    return SubscriptionFormat::unknown.toString();
}

QString describeImportFailure(const ResolvedKey& result) {
    return describeImportFailure(result, L10n::instance().s());
}

QString describeImportFailure(const ResolvedKey& result, const AppLocalizations& strings) {
    const QString& format = result.format;
    if (format == SubscriptionFormat::links || format == SubscriptionFormat::base64) {
        return strings.importNoSupportedServers();
    }
    if (format == SubscriptionFormat::empty) {
        return strings.importUnreadableFormat(strings.subscriptionFormatEmpty());
    }
    if (format == SubscriptionFormat::unknown) {
        return strings.importUnreadableFormat(strings.subscriptionFormatUnknown());
    }
    return strings.importUnreadableFormat(format);
}

QString withoutUrl(QString text, const QUrl& url) {
    for (const QString& form :
         {url.toString(), url.toString(QUrl::FullyEncoded), url.toDisplayString()}) {
        if (!form.isEmpty()) {
            text.replace(form, url.host());
        }
    }
    return text;
}

KeyResolver::KeyResolver(std::chrono::milliseconds timeLimit)
    : _timeLimit(timeLimit), _bodyLimit(defaultBodyLimit()) {}

KeyResolver::KeyResolver(KvStore& store, std::chrono::milliseconds timeLimit, qint64 bodyLimit)
    : _store(&store), _timeLimit(timeLimit), _bodyLimit(bodyLimit) {}

qint64 KeyResolver::defaultBodyLimit() {
    return BuildSettings::subscriptionBodyLimit;
}

QByteArray KeyResolver::userAgent() {
    return QByteArrayLiteral("TekoVPN/") + BuildSettings::appVersion +
           QByteArrayLiteral(" (windows)");
}

QCoro::Task<ResolvedKey> KeyResolver::fetchSubscription(QString url) const {
    // Copied before the first suspension: the resolver may be gone when the answer comes.
    KvStore* const store = _store;
    const std::chrono::milliseconds limit = _timeLimit;
    const qint64 bodyLimit = _bodyLimit;
    // Whatever went wrong, its text never carries the URL itself.
    const QUrl written(url.trimmed());
    try {
        co_return co_await fetchUnwrapped(std::move(url), store, limit, bodyLimit);
    } catch (const std::exception& error) {
        throw Failure(QStringLiteral("Connection error: ") + withoutUrl(errorText(error), written));
    }
}
