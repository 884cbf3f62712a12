/*
 * Holds the two appearance flags and signals only real changes, so a platform reader may report
 * the same value repeatedly without waking the theme.
 */
#include "system_appearance.h"

#include <QGuiApplication>
#include <QPalette>

void SystemAppearance::setDark(bool dark) {
    if (_dark == dark) {
        return;
    }
    _dark = dark;
    emit darkChanged();
}

void SystemAppearance::setReducedMotion(bool reduced) {
    if (_reducedMotion == reduced) {
        return;
    }
    _reducedMotion = reduced;
    emit reducedMotionChanged();
}

// Equal lightness counts as light.
bool paletteLooksDark() {
    const QPalette palette = QGuiApplication::palette();
    return palette.color(QPalette::Window).lightness() <
           palette.color(QPalette::WindowText).lightness();
}
