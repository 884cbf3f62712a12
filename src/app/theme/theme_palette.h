#pragma once
// The two palettes of the window: 25 colour roles, each an ARGB value, in a fixed order so
// that a palette can be blended into another role by role.

#include <QColor>
#include <QRgb>

#include <array>
#include <string_view>

enum class ColorRole {
    Background,
    Surface,
    SurfaceAlt,
    Border,
    BorderStrong,
    Text,
    TextSecondary,
    TextMuted,
    TextFaint,
    Accent,
    AccentBright,
    AccentText,
    AccentSoft,
    AccentSoftStrong,
    Glass,
    GlassEdge,
    Success,
    Danger,
    Warning,
    SuccessText,
    DangerText,
    WarningText,
    SuccessSoft,
    DangerSoft,
    Scrim,
};

inline constexpr int colorRoleCount = 25;

struct ThemePalette {
    std::array<QRgb, colorRoleCount> colors{};

    static const ThemePalette& dark();
    static const ThemePalette& light();
    static const ThemePalette& forDark(bool dark) { return dark ? ThemePalette::dark() : light(); }

    QRgb operator[](ColorRole role) const { return colors[static_cast<std::size_t>(role)]; }
    bool operator==(const ThemePalette&) const = default;

    // Each channel (alpha included) moved the fraction t (0 … 1) of the way from a to b.
    static ThemePalette blend(const ThemePalette& a, const ThemePalette& b, double t);
};

// The role's name as QML reads it ("background", "surfaceAlt", …).
std::string_view colorRoleName(ColorRole role);
