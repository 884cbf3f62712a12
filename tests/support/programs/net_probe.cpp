// Does one network thing the way the product does it, for the tests of the test
// environment's loopback guard:
//   net_probe connect HOST PORT   a TCP connection (QTcpSocket); prints "connected" or the error
//   net_probe lookup NAME         a lookup through the product's system resolver; prints the
//   addresses net_probe endpoint NAME       prints the build setting TEKO_<NAME> resolves to
#include "config/build_settings.h"
#include "platform/name_resolver.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QStringList>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString command = args.value(1);
    if (command == QLatin1String("connect") && args.size() == 4) {
        QTcpSocket socket;
        socket.connectToHost(args.at(2), quint16(args.at(3).toUInt()));
        const bool connected = socket.waitForConnected(5000);
        std::printf("%s\n", connected ? "connected" : qPrintable(socket.errorString()));
        return connected ? 0 : 1;
    }
    if (command == QLatin1String("lookup") && args.size() == 3) {
        int status = 1;
        NameResolver::system().lookup(args.at(2), &app, [&](const NameResolver::Answer& answer) {
            if (answer.error) {
                std::printf("error: %s\n", qPrintable(*answer.error));
            } else {
                QStringList texts;
                for (const QHostAddress& address : answer.addresses) {
                    texts << address.toString();
                }
                std::printf("%s\n", qPrintable(texts.join(QLatin1Char(' '))));
                status = 0;
            }
            app.quit();
        });
        QTimer::singleShot(10000, &app, &QCoreApplication::quit);
        app.exec();
        return status;
    }
    if (command == QLatin1String("endpoint") && args.size() == 3) {
        for (const BuildSettings::Endpoint* endpoint : BuildSettings::endpoints) {
            if (args.at(2) == QLatin1String(endpoint->name)) {
                std::printf("%s\n", qPrintable(BuildSettings::value(*endpoint)));
                return 0;
            }
        }
        return 2;
    }
    std::fprintf(stderr, "usage: net_probe connect HOST PORT | lookup NAME | endpoint NAME\n");
    return 2;
}
