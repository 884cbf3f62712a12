// tekoctl sub-id / headers / fetch: subscriptions as a provider's support would look at them.
#include "command.h"

#include "features/keys/key_resolver.h"
#include "features/subscriptions/subscription.h"
#include "storage/kv_store.h"
#include "utils/errors.h"
#include "utils/json.h"

#include <QCoroTask>

namespace {

int subId(const QStringList& args) {
    if (args.size() != 1) {
        throw Cli::UsageError{};
    }
    Cli::out(Subscription::idForUrl(args.first()) + QLatin1Char('\n'));
    return 0;
}

// "Name: value" lines, as curl -D or a browser's network panel shows them. Lines without a
// colon (the status line, blank lines) are skipped.
HttpHeaders parseHeaderLines(const QString& text) {
    HttpHeaders headers;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0) {
            continue;
        }
        headers.append({line.left(colon), line.mid(colon + 1)});
    }
    return headers;
}

int headers(const QStringList& args) {
    if (!args.isEmpty()) {
        throw Cli::UsageError{};
    }
    const SubscriptionMeta meta = SubscriptionMeta::fromHeaders(parseHeaderLines(Cli::readStdin()));
    Cli::out(dumpCompact(meta.toJson()) + QLatin1Char('\n'));
    return 0;
}

// QCoro::waitFor needs a default-constructible result, so the failure travels as text.
struct FetchOutcome {
    std::optional<ResolvedKey> result;
    QString failure;
};

QCoro::Task<FetchOutcome> fetchOutcome(QString url) {
    FetchOutcome outcome;
    try {
        const KeyResolver resolver;
        outcome.result = co_await resolver.fetchSubscription(std::move(url));
    } catch (const std::exception& error) {
        outcome.failure = errorText(error);
    }
    co_return outcome;
}

int fetch(const QStringList& args) {
    if (args.size() != 1) {
        throw Cli::UsageError{};
    }
    // The device identifier is kept in the store, as the window program keeps it.
    KvStore::init();
    const FetchOutcome outcome = QCoro::waitFor(fetchOutcome(args.first()));
    if (!outcome.result) {
        Cli::err(outcome.failure + QLatin1Char('\n'));
        return 1;
    }
    Json json = Json::object();
    json["format"] = outcome.result->format;
    json["bodyLength"] = outcome.result->body.size();
    json["meta"] = outcome.result->meta.toJson();
    Cli::out(dumpCompact(json) + QLatin1Char('\n'));
    return 0;
}

const Cli::Registration subIdCommand({QStringLiteral("sub-id"), QStringLiteral("URL"), subId});
const Cli::Registration headersCommand({QStringLiteral("headers"), QStringLiteral("< HEADER-LINES"),
                                        headers});
const Cli::Registration fetchCommand({QStringLiteral("fetch"), QStringLiteral("URL"), fetch});

} // namespace
