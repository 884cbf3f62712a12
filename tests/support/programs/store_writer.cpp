// Writes the settings store in a tight loop until killed: each round stores a value that
// names the round and whose length changes, so a torn file cannot pass for a whole one.
#include "storage/kv_store.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: store_writer STORE_FILE\n");
        return 2;
    }
    auto store = KvStore::open(args.at(1), {});
    // Go on from the round a killed predecessor left, so rounds only grow.
    const qint64 first = store->getString(QStringLiteral("round")).value_or(QStringLiteral("-1")).toLongLong() + 1;
    for (qint64 round = first;; ++round) {
        const QString payload = QString(int(round % 5000) + 1, QLatin1Char('x'));
        store->setString(QStringLiteral("round"), QString::number(round));
        store->setString(QStringLiteral("payload"), QString::number(round) + QLatin1Char(':') + payload);
        store->setBool(QStringLiteral("odd"), round % 2 == 1);
        if (round == first) {
            std::printf("ready\n");
            std::fflush(stdout);
        }
    }
}
