// Writes the settings store as a second process would.
//
//   store_writer STORE_FILE
//     Writes in a tight loop until killed: each round stores a value that names the round and
//     whose length changes, so a torn file cannot pass for a whole one.
//   store_writer --actions STORE_FILE TAG ROUNDS
//     Runs ROUNDS user actions, each one transaction, as the application state does: round r
//     adds the server TAG-r, an odd round removes the server of the round before, every
//     tenth round adds the subscription TAG-sub-r, and every round stores r under the key
//     TAG. Prints "ready" once the store is open and starts on a line from standard input,
//     so that two writers start together; prints "done" at the end; exits 1 with the reason
//     when an action fails.
#include "features/profiles/profile_repository.h"
#include "features/subscriptions/subscription_repository.h"
#include "storage/kv_store.h"
#include "utils/errors.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

int writeUntilKilled(const QString& file) {
    auto store = KvStore::open(file, {});
    // Go on from the round a killed predecessor left, so rounds only grow.
    const qint64 first =
        store->getString(QStringLiteral("round")).value_or(QStringLiteral("-1")).toLongLong() + 1;
    for (qint64 round = first;; ++round) {
        const QString payload = QString(int(round % 5000) + 1, QLatin1Char('x'));
        store->setString(QStringLiteral("round"), QString::number(round));
        store->setString(QStringLiteral("payload"),
                         QString::number(round) + QLatin1Char(':') + payload);
        store->setBool(QStringLiteral("odd"), round % 2 == 1);
        if (round == first) {
            std::printf("ready\n");
            std::fflush(stdout);
        }
    }
}

Profile server(const QString& id) {
    return Profile(id, id, ProfileProtocol::vless, QStringLiteral("127.0.0.1"), 443, std::nullopt,
                   true, QStringLiteral("vless://u@127.0.0.1:443#") + id, std::nullopt, id,
                   std::nullopt, std::nullopt);
}

int runActions(const QString& file, const QString& tag, int rounds) {
    auto store = KvStore::open(file, {});
    ProfileRepository profiles(*store);
    SubscriptionRepository subscriptions(*store);
    const auto name = [&tag](int round) { return tag + QLatin1Char('-') + QString::number(round); };
    std::printf("ready\n");
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin)) {
        return 2;
    }
    try {
        for (int round = 0; round < rounds; ++round) {
            KvStore::Transaction transaction(*store);
            profiles.addOrReplace(server(name(round)));
            if (round % 2 == 1) {
                profiles.remove(name(round - 1));
            }
            if (round % 10 == 0) {
                const QString id = tag + QStringLiteral("-sub-") + QString::number(round);
                subscriptions.upsert(Subscription(id, QStringLiteral("http://127.0.0.1/") + id,
                                                  SubscriptionMeta(),
                                                  QDateTime::currentDateTime()));
            }
            store->setString(tag, QString::number(round));
            transaction.commit();
        }
    } catch (const Failure& failure) {
        std::fprintf(stderr, "%s\n", qPrintable(failure.message()));
        return 1;
    }
    std::printf("done\n");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 2) {
        return writeUntilKilled(args.at(1));
    }
    if (args.size() == 5 && args.at(1) == QLatin1String("--actions")) {
        return runActions(args.at(2), args.at(3), args.at(4).toInt());
    }
    std::fprintf(stderr,
                 "usage: store_writer STORE_FILE | store_writer --actions STORE_FILE TAG ROUNDS\n");
    return 2;
}
