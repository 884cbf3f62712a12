// A program that claims the single instance the way teko_vpn does and reports on standard
// output: "first" (then "activated [<link>]" per hand-over), "handed-over", "failed <why>" or
// "no-server <why>". Environment: PROBE_HANDOVER_MS (how long a second start waits),
// PROBE_HANDLER_DELAY_MS (how long the first takes until it handles hand-overs). The link
// "probe://quit" ends the first instance normally.
#include "platform/qt/single_instance_linux.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace {
void say(const QString& line) {
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    SingleInstance::Options options;
    if (qEnvironmentVariableIsSet("PROBE_HANDOVER_MS")) {
        options.handOverLimit =
            std::chrono::milliseconds(qEnvironmentVariableIntValue("PROBE_HANDOVER_MS"));
    }
    SingleInstance::Claim claim =
        SingleInstance::claimOrHandOver(QCoreApplication::arguments(), options);
    switch (claim.outcome) {
    case SingleInstance::Outcome::handedOver:
        say(QStringLiteral("handed-over"));
        return 0;
    case SingleInstance::Outcome::failed:
        say(QStringLiteral("failed ") + claim.error);
        return 1;
    case SingleInstance::Outcome::first:
        break;
    }
    if (!claim.server) {
        say(QStringLiteral("no-server ") + claim.error);
        return 3;
    }
    say(QStringLiteral("first"));
    SingleInstanceServer* server = claim.server.get();
    QTimer::singleShot(qEnvironmentVariableIntValue("PROBE_HANDLER_DELAY_MS"), server, [server] {
        server->setActivationHandler([](const QString& link) {
            say(QStringLiteral("activated [%1]").arg(link));
            if (link == QLatin1String("probe://quit")) {
                QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
            }
        });
    });
    const int code = QCoreApplication::exec();
    claim.server.reset();
    return code;
}
