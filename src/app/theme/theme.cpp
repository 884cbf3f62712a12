/*
 * Decides whether the look is dark and motion reduced, and turns a change of look into a gradual
 * change of colours. An override wins; otherwise the appearance reader's signals lead to the
 * private setters. The animation then drives showProgress, which mixes the palettes and announces
 * the new colours. An event filter on the application separately tracks whether keyboard or
 * pointer was used last.
 */
#include "theme.h"

#include "system_appearance.h"

#include <QCoreApplication>
#include <QEasingCurve>
#include <QEvent>

namespace {

// Surrounding spaces and case do not matter: " Dark " matches "dark". Anything else gives no
// value, which leaves the choice to the desktop.
std::optional<bool> readSwitch(const char* name, const char* onValue, const char* offValue) {
    const QByteArray value = qgetenv(name).trimmed().toLower();
    if (value == onValue) {
        return true;
    }
    if (value == offValue) {
        return false;
    }
    return std::nullopt;
}

} // namespace

Theme::Overrides Theme::Overrides::fromEnvironment() {
    return {readSwitch("TEKO_THEME", "dark", "light"), readSwitch("TEKO_REDUCED_MOTION", "1", "0")};
}

Theme::Theme(SystemAppearance* appearance, Overrides overrides, QObject* parent)
    : QObject(parent), _appearance(appearance), _overrides(overrides) {
    _dark = _overrides.dark.value_or(_appearance != nullptr && _appearance->dark());
    _reducedMotion =
        _overrides.reducedMotion.value_or(_appearance != nullptr && _appearance->reducedMotion());
    // All three palettes start equal, so the first frame shows the right colours without a blend.
    _target = ThemePalette::forDark(_dark);
    _shown = _target;
    _from = _target;

    _transition.setStartValue(0.0);
    _transition.setEndValue(1.0);
    _transition.setDuration(transitionMs);
    // The animation yields plain progress from 0 to 1, which showProgress uses directly as the
    // mixing share.
    _transition.setEasingCurve(QEasingCurve::Linear);
    connect(&_transition, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { showProgress(value.toDouble()); });

    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    if (_appearance == nullptr) {
        return;
    }
    connect(_appearance, &SystemAppearance::darkChanged, this, [this] {
        // Checked at each signal rather than when connecting, because setDarkOverride can set or
        // clear the override later.
        if (!_overrides.dark) {
            setDark(_appearance->dark());
        }
    });
    connect(_appearance, &SystemAppearance::reducedMotionChanged, this, [this] {
        if (!_overrides.reducedMotion) {
            setReducedMotion(_appearance->reducedMotion());
        }
    });
}

Theme& Theme::instance() {
    // Built on first use and not deleted here. The holder is the parent of both objects, and the
    // reader is told to follow only what the environment leaves open.
    static Theme* theme = [] {
        const Overrides overrides = Overrides::fromEnvironment();
        auto* holder = new QObject;
        SystemAppearance* appearance = SystemAppearance::createPlatform(
            {!overrides.dark.has_value(), !overrides.reducedMotion.has_value()}, holder);
        auto* created = new Theme(appearance, overrides, holder);
        return created;
    }();
    return *theme;
}

Theme* Theme::create(QQmlEngine*, QJSEngine*) {
    Theme* theme = &instance();
    // Without this the QML engine would take ownership of the singleton and delete an object that
    // C++ code still uses.
    QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
    return theme;
}

void Theme::setDarkOverride(std::optional<bool> dark) {
    _overrides.dark = dark;
    // Clearing the override falls back to the appearance's current value, or to light when there
    // is no appearance.
    setDark(dark.value_or(_appearance != nullptr && _appearance->dark()));
}

void Theme::setReducedMotionOverride(std::optional<bool> reduced) {
    _overrides.reducedMotion = reduced;
    setReducedMotion(reduced.value_or(_appearance != nullptr && _appearance->reducedMotion()));
}

void Theme::setDark(bool dark) {
    if (_dark == dark) {
        return;
    }
    _dark = dark;
    // Start from what is on screen, so a change in the middle of a blend turns back smoothly.
    _transition.stop();
    // Both ends must be set before start, which may report its first value at once. The dark flag
    // flips right away, while the colours take 200 ms to follow.
    _from = _shown;
    _target = ThemePalette::forDark(_dark);
    emit darkChanged();
    _transition.start();
}

void Theme::setReducedMotion(bool reduced) {
    if (_reducedMotion == reduced) {
        return;
    }
    _reducedMotion = reduced;
    emit reducedMotionChanged();
}

void Theme::showProgress(double t) {
    const ThemePalette next = ThemePalette::blend(_from, _target, t);
    // Steps that round to the same colours are skipped, sparing every bound item a needless
    // update.
    if (next == _shown) {
        return;
    }
    _shown = next;
    emit colorsChanged();
}

void Theme::setKeyboardHighlight(bool on) {
    if (_keyboardHighlight == on) {
        return;
    }
    _keyboardHighlight = on;
    emit keyboardHighlightChanged();
}

bool Theme::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    // ShortcutOverride comes ahead of the key press, so a key taken by a shortcut, which then
    // sends no KeyPress, counts as well.
    case QEvent::ShortcutOverride:
        setKeyboardHighlight(true);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        setKeyboardHighlight(false);
        break;
    default:
        break;
    }
    // The filter only observes: the base class returns false and the event goes on to its
    // receiver.
    return QObject::eventFilter(watched, event);
}
