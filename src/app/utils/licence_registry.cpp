/*
 * Keeps a list of loader callbacks and turns it into licence entries on request.
 * registerFontLicences queues one callback per asset in the shared instance, and entries runs them
 * in the order they were added. No result is kept, so each call to entries reads the assets again.
 */
#include "utils/licence_registry.h"

#include <QFile>

LicenceRegistry& LicenceRegistry::instance() {
    static LicenceRegistry registry;
    return registry;
}

std::vector<LicenceEntry> LicenceRegistry::entries() const {
    std::vector<LicenceEntry> out;
    out.reserve(_loaders.size());
    for (const auto& loader : _loaders) {
        out.push_back(loader());
    }
    return out;
}

void registerFontLicences() {
    struct Font {
        const char* name;
        const char* asset;
    };
    static constexpr Font fonts[] = {
        {"Inter", "assets/fonts/Inter-OFL.txt"},
        {"Space Grotesk", "assets/fonts/SpaceGrotesk-OFL.txt"},
        {"JetBrains Mono", "assets/fonts/JetBrainsMono-OFL.txt"},
        {"Inter Tab (Inter with tabular digits)", "assets/fonts/Inter-OFL.txt"},
        {"Lucide icons", "assets/icons/lucide-LICENSE.txt"},
        {"flag-icons", "assets/flags/flag-icons-LICENSE.txt"},
    };
    for (const Font& font : fonts) {
        // The copied struct holds pointers to string literals, which stay valid after this
        // function has returned.
        LicenceRegistry::instance().add([font] {
            QFile file(QStringLiteral(":/") + QString::fromLatin1(font.asset));
            file.open(QIODevice::ReadOnly);
            return LicenceEntry{QString::fromLatin1(font.name), QString::fromUtf8(file.readAll())};
        });
    }
}
