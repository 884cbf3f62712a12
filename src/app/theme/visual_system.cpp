#include "visual_system.h"

#include "icon_provider.h"
#include "theme.h"

#include <QDirIterator>
#include <QFont>
#include <QFontDatabase>
#include <QQmlEngine>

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

void addBundledFonts() {
    QDirIterator fonts(QStringLiteral(":/assets/fonts"),
                       {QStringLiteral("*.otf"), QStringLiteral("*.ttf")});
    while (fonts.hasNext()) {
        QFontDatabase::addApplicationFont(fonts.next());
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
