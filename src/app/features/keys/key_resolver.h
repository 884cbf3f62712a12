#pragma once
// Downloading a subscription: the request with the device's identification headers, a limit
// on the whole response, the body decoded and labelled by what it looks like, and the
// provider's metadata read from the response headers.

#include "features/subscriptions/subscription.h"

#include <QCoroTask>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <chrono>

class AppLocalizations;
class KvStore;

// What a successful fetch gives.
struct ResolvedKey {
    QString body; // decoded and trimmed; never empty
    SubscriptionMeta meta;
    QString format; // describeSubscriptionBody(body)
};

// The labels describeSubscriptionBody gives. They go to the event log as they are.
namespace SubscriptionFormat {
inline constexpr QStringView empty = u"пусто";
inline constexpr QStringView links = u"список ссылок";
inline constexpr QStringView json = u"JSON";
inline constexpr QStringView html = u"HTML";
inline constexpr QStringView yaml = u"YAML";
inline constexpr QStringView base64 = u"base64";
inline constexpr QStringView unknown = u"неизвестный формат";
} // namespace SubscriptionFormat

// What kind of body a text looks like (one of the SubscriptionFormat labels).
QString describeSubscriptionBody(const QString& text);

// The message for a fetched subscription from which no server could be built, in the
// current interface language (or the given catalogue's).
QString describeImportFailure(const ResolvedKey& result);
QString describeImportFailure(const ResolvedKey& result, const AppLocalizations& strings);

class KeyResolver {
public:
    static constexpr std::chrono::milliseconds defaultTimeLimit{15000};

    // The device identifier comes from the process-wide store (looked up at each fetch) or
    // from `store`. `timeLimit` bounds the whole exchange, from sending to the last byte;
    // `bodyLimit` the body's size in bytes (default: BuildSettings::subscriptionBodyLimit).
    explicit KeyResolver(std::chrono::milliseconds timeLimit = defaultTimeLimit);
    explicit KeyResolver(KvStore& store, std::chrono::milliseconds timeLimit = defaultTimeLimit,
                         qint64 bodyLimit = defaultBodyLimit());

    // Every failure comes as a Failure with the message "Connection error: " + the text form
    // of what went wrong. The resolver may be destroyed while a fetch is running.
    QCoro::Task<ResolvedKey> fetchSubscription(QString url) const;

    // "TekoVPN/<version> (windows)"
    static QByteArray userAgent();
    static qint64 defaultBodyLimit();

private:
    KvStore* _store = nullptr;
    std::chrono::milliseconds _timeLimit;
    qint64 _bodyLimit;
};

// `text` with every written form of `url` replaced by its host. Failure texts are stored and
// logged, and a subscription URL is a credential (its path or query usually carries the
// account's token).
QString withoutUrl(QString text, const QUrl& url);
