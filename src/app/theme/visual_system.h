#pragma once
// The visual system's process-level set-up: the bundled fonts (with the display font's
// fallback for Cyrillic) and the image providers of the icons and the brand mark.

class QQmlEngine;

namespace VisualSystem {

// Adds the "icon", "brand" and "flag" image providers to the engine (before QML is loaded).
void install(QQmlEngine& engine);

// Loads every bundled font from :/assets/fonts and sends letters Space Grotesk lacks
// (Cyrillic) to Inter rather than to whatever the system would pick.
void loadFonts();

} // namespace VisualSystem
