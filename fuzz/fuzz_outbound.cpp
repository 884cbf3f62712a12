// Fuzzes the outbound builder with any text as a share link: it may only answer an outbound,
// nothing, or the documented Failure; the configuration built from it must be writable, and
// the configuration writers (from the tree the configuration is built in, and from the
// library's value) must write exactly what the JSON library writes.
#include "features/profiles/profile.h"
#include "platform/core_platform.h"
#include "services/xray/xray_config_builder.h"
#include "services/xray/xray_outbound.h"
#include "utils/errors.h"
#include "utils/logger.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void checkText(const Json& value, const QString& link) {
    if (XrayConfigBuilder::toUtf8(value).toStdString() != dumpCompactUtf8(value)) {
        std::fprintf(stderr, "configuration writer differs from the JSON library on: %s\n",
                     link.toUtf8().constData());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString link = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    std::optional<Json> outbound;
    try {
        outbound = XrayOutbound::fromLink(link, QStringLiteral("t"));
    } catch (const Failure&) {
        return 0;
    }
    if (!outbound) {
        return 0;
    }
    if (!outbound->is_object() || !outbound->contains("tag") || !outbound->contains("settings")) {
        std::fprintf(stderr, "outbound without its keys for: %s\n", link.toUtf8().constData());
        std::abort();
    }
    checkText(*outbound, link);
    JsonTree tree;
    const auto treeOutbound = XrayOutbound::fromLink(tree, link, QStringLiteral("t"));
    QByteArray treeText;
    if (treeOutbound) {
        tree.write(treeText, *treeOutbound);
    }
    if (!treeOutbound || treeText.toStdString() != dumpCompactUtf8(*outbound)) {
        std::fprintf(stderr, "outbound tree differs from the outbound value on: %s\n",
                     link.toUtf8().constData());
        std::abort();
    }

    // The same server through the whole builder, with a second copy so the balancer is built.
    static const XrayTun tun(CorePlatform::tunSettings());
    const Profile server(QStringLiteral("s-a"), QStringLiteral("A"), ProfileProtocol::vless,
                         QStringLiteral("h"), 1, std::nullopt, true, link, std::nullopt,
                         std::nullopt, std::nullopt, std::nullopt);
    const Profile copy(QStringLiteral("s-b"), QStringLiteral("B"), ProfileProtocol::vless,
                       QStringLiteral("h"), 1, std::nullopt, true, link, std::nullopt, std::nullopt,
                       std::nullopt, std::nullopt);
    XrayConfigBuilder builder(RoutingProfile::runetDirect(), QStringLiteral("s-b"), {server, copy},
                              RoutingSettings(), tun);
    const XrayConfig config = builder.buildTree();
    const Json value = config.tree.toJson(config.root);
    checkText(value, link);
    if (XrayConfigBuilder::toUtf8(config).toStdString() != dumpCompactUtf8(value)) {
        std::fprintf(stderr, "configuration tree writer differs from the JSON library on: %s\n",
                     link.toUtf8().constData());
        std::abort();
    }
    vpnLogBuffer().clear();
    return 0;
}
