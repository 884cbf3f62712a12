#pragma once
// The window's theme: the colours of the palette now shown, the fonts, and whether the look is
// dark and motion reduced. It follows the desktop's appearance live (or the TEKO_THEME and
// TEKO_REDUCED_MOTION overrides) and blends from one palette to the other over 200 ms, every
// role at once, so that a change of appearance never flashes.

#include "theme_palette.h"

#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QVariantAnimation>

#include <optional>

class SystemAppearance;

class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor background READ background NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor surface READ surface NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor surfaceAlt READ surfaceAlt NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor border READ border NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor borderStrong READ borderStrong NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor text READ text NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor textSecondary READ textSecondary NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor textMuted READ textMuted NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor textFaint READ textFaint NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor accent READ accent NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor accentBright READ accentBright NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor accentText READ accentText NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor accentSoft READ accentSoft NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor accentSoftStrong READ accentSoftStrong NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor glass READ glass NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor glassEdge READ glassEdge NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor success READ success NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor danger READ danger NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor warning READ warning NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor successText READ successText NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor dangerText READ dangerText NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor warningText READ warningText NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor successSoft READ successSoft NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor dangerSoft READ dangerSoft NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor scrim READ scrim NOTIFY colorsChanged FINAL)
    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged FINAL)
    Q_PROPERTY(bool reducedMotion READ reducedMotion NOTIFY reducedMotionChanged FINAL)
    // Focus rings show only while the user works with the keyboard: a key press turns this
    // on, a pointer press or touch turns it off.
    Q_PROPERTY(bool keyboardHighlight READ keyboardHighlight NOTIFY keyboardHighlightChanged FINAL)
    Q_PROPERTY(QString textFont READ textFont CONSTANT FINAL)
    Q_PROPERTY(QString displayFont READ displayFont CONSTANT FINAL)
    Q_PROPERTY(QString monoFont READ monoFont CONSTANT FINAL)
    Q_PROPERTY(QString numFont READ numFont CONSTANT FINAL)

public:
    // Fixed choices that win over the desktop's (unset: follow the desktop).
    struct Overrides {
        std::optional<bool> dark;
        std::optional<bool> reducedMotion;
        // TEKO_THEME=light|dark, TEKO_REDUCED_MOTION=1|0; other values are ignored.
        static Overrides fromEnvironment();
    };

    static constexpr int transitionMs = 200;

    // The theme follows the appearance for what the overrides leave open.
    Theme(SystemAppearance* appearance, Overrides overrides, QObject* parent = nullptr);

    // The process-wide theme over the platform's appearance reader.
    static Theme& instance();
    static Theme* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    QColor color(ColorRole role) const { return QColor::fromRgba(_shown[role]); }
    const ThemePalette& shown() const { return _shown; }
    const ThemePalette& target() const { return _target; }

    QColor background() const { return color(ColorRole::Background); }
    QColor surface() const { return color(ColorRole::Surface); }
    QColor surfaceAlt() const { return color(ColorRole::SurfaceAlt); }
    QColor border() const { return color(ColorRole::Border); }
    QColor borderStrong() const { return color(ColorRole::BorderStrong); }
    QColor text() const { return color(ColorRole::Text); }
    QColor textSecondary() const { return color(ColorRole::TextSecondary); }
    QColor textMuted() const { return color(ColorRole::TextMuted); }
    QColor textFaint() const { return color(ColorRole::TextFaint); }
    QColor accent() const { return color(ColorRole::Accent); }
    QColor accentBright() const { return color(ColorRole::AccentBright); }
    QColor accentText() const { return color(ColorRole::AccentText); }
    QColor accentSoft() const { return color(ColorRole::AccentSoft); }
    QColor accentSoftStrong() const { return color(ColorRole::AccentSoftStrong); }
    QColor glass() const { return color(ColorRole::Glass); }
    QColor glassEdge() const { return color(ColorRole::GlassEdge); }
    QColor success() const { return color(ColorRole::Success); }
    QColor danger() const { return color(ColorRole::Danger); }
    QColor warning() const { return color(ColorRole::Warning); }
    QColor successText() const { return color(ColorRole::SuccessText); }
    QColor dangerText() const { return color(ColorRole::DangerText); }
    QColor warningText() const { return color(ColorRole::WarningText); }
    QColor successSoft() const { return color(ColorRole::SuccessSoft); }
    QColor dangerSoft() const { return color(ColorRole::DangerSoft); }
    QColor scrim() const { return color(ColorRole::Scrim); }

    bool dark() const { return _dark; }
    bool reducedMotion() const { return _reducedMotion; }
    bool keyboardHighlight() const { return _keyboardHighlight; }
    static QString textFont() { return QStringLiteral("Inter"); }
    static QString displayFont() { return QStringLiteral("Space Grotesk"); }
    static QString monoFont() { return QStringLiteral("JetBrains Mono"); }
    // Inter with tabular digits baked in (assets/fonts/InterTab-*).
    static QString numFont() { return QStringLiteral("Inter Tab"); }

    // Pins the look to dark or light (nothing: follow the desktop again), blending as any
    // change does; for screenshot tools and tests.
    void setDarkOverride(std::optional<bool> dark);
    void setReducedMotionOverride(std::optional<bool> reduced);

    // The running blend between palettes; tests step it by hand.
    QVariantAnimation& transition() { return _transition; }

signals:
    // Once per animation frame for all roles together.
    void colorsChanged();
    void darkChanged();
    void reducedMotionChanged();
    void keyboardHighlightChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setKeyboardHighlight(bool on);
    void setDark(bool dark);
    void setReducedMotion(bool reduced);
    void showProgress(double t);

    SystemAppearance* _appearance;
    Overrides _overrides;
    bool _dark = false;
    bool _reducedMotion = false;
    bool _keyboardHighlight = false;
    ThemePalette _from;
    ThemePalette _target;
    ThemePalette _shown;
    QVariantAnimation _transition;
};
