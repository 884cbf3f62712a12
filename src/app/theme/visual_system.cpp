#include "visual_system.h"

#include "icon_provider.h"
#include "theme.h"

#include <QDirIterator>
#include <QFont>
#include <QFontDatabase>
#include <QQmlEngine>
#include <QResource>

namespace VisualSystem {

void install(QQmlEngine& engine) {
    engine.addImageProvider(QStringLiteral("icon"),
                            new IconImageProvider(IconImageProvider::Kind::Icon));
    engine.addImageProvider(QStringLiteral("brand"),
                            new IconImageProvider(IconImageProvider::Kind::Brand));
    engine.addImageProvider(QStringLiteral("flag"),
                            new IconImageProvider(IconImageProvider::Kind::Flag));
}

namespace {

// An uncompressed resource is handed to the font database where it lies (in the program's
// mapped image) instead of as a copy on the heap: ~2.8 MiB of fonts the process need not hold
// twice.
void addBundledFonts() {
    QDirIterator fonts(QStringLiteral(":/assets/fonts"),
                       {QStringLiteral("*.otf"), QStringLiteral("*.ttf")});
    while (fonts.hasNext()) {
        const QString path = fonts.next();
        const QResource resource(path);
        if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression) {
            QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
                reinterpret_cast<const char*>(resource.data()), qsizetype(resource.size())));
        } else {
            QFontDatabase::addApplicationFont(path);
        }
    }
}

void substituteDisplayFont() {
    QFont::insertSubstitution(Theme::displayFont(), Theme::textFont());
}

} // namespace

void loadFonts() {
    addBundledFonts();
    substituteDisplayFont();
}

std::future<void> startLoadingFonts() {
    return std::async(std::launch::async, addBundledFonts);
}

void finishLoadingFonts(std::future<void>& loading) {
    if (loading.valid()) {
        loading.get();
    }
    substituteDisplayFont();
}

} // namespace VisualSystem
