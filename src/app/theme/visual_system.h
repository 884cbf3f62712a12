#pragma once
// The visual system's process-level set-up: the bundled fonts (with the display font's
// fallback for Cyrillic) and the image providers of the icons and the brand mark.

#include <future>

class QQmlEngine;

namespace VisualSystem {

// Adds the "icon", "brand" and "flag" image providers to the engine (before QML is loaded).
void install(QQmlEngine& engine);

// Loads every bundled font from :/assets/fonts and sends letters Space Grotesk lacks
// (Cyrillic) to Inter rather than to whatever the system would pick.
void loadFonts();

// The same on a thread of its own (the font database is thread-safe), so the program's
// start-up goes on while the font files are read and parsed. The fonts are there once
// finishLoadingFonts() has returned; call it before any text is laid out.
std::future<void> startLoadingFonts();
void finishLoadingFonts(std::future<void>& loading);

} // namespace VisualSystem
