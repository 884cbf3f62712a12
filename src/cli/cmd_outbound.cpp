// tekoctl outbound: the core outbound one share link turns into, for checking what a
// provider's link gives the core. Server domains are printed as written (no lookups).
#include "command.h"

#include "services/xray/xray_outbound.h"

namespace {

int outbound(const QStringList& args) {
    if (args.isEmpty() || args.size() > 2) {
        throw Cli::UsageError{};
    }
    const QString tag = args.size() == 2 ? args.at(1) : QStringLiteral("test");
    // A link that cannot be read throws; the runner prints it and exits 1.
    const auto result = XrayOutbound::fromLink(args.first(), tag);
    Cli::out((result ? dumpCompact(*result) : QStringLiteral("none")) + QLatin1Char('\n'));
    return 0;
}

const Cli::Registration outboundCommand({QStringLiteral("outbound"), QStringLiteral("LINK [TAG]"),
                                         outbound});

} // namespace
