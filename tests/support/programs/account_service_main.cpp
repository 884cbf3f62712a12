// The stand-in account service for trying the sign-in and the key sync by hand:
//   account_service [--pending-polls N] [--keys N] [--update VERSION]
// prints the environment that points the window or tekoctl at it, then serves until ended
// (Ctrl+C). The sign-in is confirmed when the browser opens the console page (or after N
// pending polls without it); each key's subscription holds two servers on 127.0.0.1. With
// --update the same base also answers the update check with VERSION available (no
// installer to download).
#include "account_service.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    int pendingPolls = 2;
    int keys = 2;
    QString update;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == "--pending-polls") {
            pendingPolls = args.at(i + 1).toInt();
        } else if (args.at(i) == "--keys") {
            keys = args.at(i + 1).toInt();
        } else if (args.at(i) == "--update") {
            update = args.at(i + 1);
        } else {
            std::fprintf(
                stderr,
                "usage: account_service [--pending-polls N] [--keys N] [--update VERSION]\n");
            return 2;
        }
    }
    AccountService service;
    service.setPendingPolls(pendingPolls);
    const QStringList places = {"Netherlands", "Germany", "Finland", "Poland"};
    for (int i = 0; i < keys; ++i) {
        AccountService::Key key;
        key.location = places.at(i % places.size());
        key.country = key.location.left(2).toUpper();
        key.expiryAt = "2027-01-01T00:00:00Z";
        for (int server = 1; server <= 2; ++server) {
            key.links << QStringLiteral("vless://11111111-2222-3333-4444-555555555555@127.0.0.1:"
                                        "%1?security=none&type=tcp#%2 %3")
                             .arg(20000 + i * 10 + server)
                             .arg(key.location)
                             .arg(server);
        }
        key.title = key.location.toUtf8();
        service.addKey(key);
    }
    service.addPromoCode("WELCOME", {"vless://11111111-2222-3333-4444-555555555555@127.0.0.1:"
                                     "20999?security=none&type=tcp#Promo"});
    if (!update.isEmpty()) {
        QJsonObject info;
        info["latest"] = update;
        info["updateAvailable"] = true;
        info["mandatory"] = false;
        info["notes"] = QStringLiteral("Faster connection start.");
        info["releaseUrl"] = QStringLiteral("http://127.0.0.1:1/release");
        HttpTestServer::Response answer;
        answer.headers = {{"Content-Type", "application/json"}};
        answer.body = QJsonDocument(info).toJson(QJsonDocument::Compact);
        service.script("/api/app/update", answer);
    }
    std::printf("TEKO_API_BASE=%s\nTEKO_CONSOLE_BASE=%s\n", qPrintable(service.apiBase()),
                qPrintable(service.consoleBase()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}
