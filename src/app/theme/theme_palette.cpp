/*
 * Keeps the dark and light colour of each role side by side in one table and builds palettes from
 * it. The two fixed palettes are filled from their column on first use and then shared by
 * reference; blend returns a new palette by value for a step between two others. Table rows,
 * ColorRole values and palette slots share one index, so a role has to sit at the same position in
 * all of them.
 */
#include "theme_palette.h"

#include <cmath>

namespace {

// Colours are 0xAARRGGBB: 0x296366F1 is 6366F1 at alpha 0x29, 41 of 255.
struct RoleRow {
    std::string_view name;
    QRgb dark;
    QRgb light;
};

// In the order of ColorRole.
constexpr std::array<RoleRow, colorRoleCount> roleTable{{
    {"background", 0xFF0D0D0F, 0xFFF9FAFB},    {"surface", 0xFF1A1A1C, 0xFFFFFFFF},
    {"surfaceAlt", 0xFF27272A, 0xFFF4F4F5},    {"border", 0xFF2D2D30, 0xFFE5E7EB},
    {"borderStrong", 0xFF3F3F46, 0xFFD4D4D8},  {"text", 0xFFFAFAFA, 0xFF18181B},
    {"textSecondary", 0xFFD4D4D8, 0xFF3F3F46}, {"textMuted", 0xFFA1A1AA, 0xFF71717A},
    {"textFaint", 0xFF71717A, 0xFFA1A1AA},     {"accent", 0xFF4F46E5, 0xFF4F46E5},
    {"accentBright", 0xFF6366F1, 0xFF6366F1},  {"accentText", 0xFF818CF8, 0xFF4F46E5},
    {"accentSoft", 0x296366F1, 0x144F46E5},    {"accentSoftStrong", 0x426366F1, 0x244F46E5},
    {"glass", 0xB318181B, 0xB3FFFFFF},         {"glassEdge", 0x1AFFFFFF, 0x0D000000},
    {"success", 0xFF22C55E, 0xFF22C55E},       {"danger", 0xFFEF4444, 0xFFEF4444},
    {"warning", 0xFFF97316, 0xFFF97316},       {"successText", 0xFF4ADE80, 0xFF15803D},
    {"dangerText", 0xFFF87171, 0xFFB91C1C},    {"warningText", 0xFFFB923C, 0xFFC2410C},
    {"successSoft", 0x2422C55E, 0x2422C55E},   {"dangerSoft", 0x29EF4444, 0x1AEF4444},
    {"scrim", 0x99000000, 0x66000000},
}};

ThemePalette fromTable(bool dark) {
    ThemePalette palette;
    for (std::size_t i = 0; i < roleTable.size(); ++i) {
        palette.colors[i] = dark ? roleTable[i].dark : roleTable[i].light;
    }
    return palette;
}

// Rounds to the nearest value instead of cutting off: 26 to 255 at t = 0.5 is 140.5 and gives 141.
int mixChannel(int a, int b, double t) {
    return static_cast<int>(std::lround(a + (b - a) * t));
}

} // namespace

const ThemePalette& ThemePalette::dark() {
    // Built once, on the first call, even with several threads calling; the reference stays good
    // until the program ends.
    static const ThemePalette palette = fromTable(true);
    return palette;
}

const ThemePalette& ThemePalette::light() {
    static const ThemePalette palette = fromTable(false);
    return palette;
}

ThemePalette ThemePalette::blend(const ThemePalette& a, const ThemePalette& b, double t) {
    // The ends return their palette unchanged, and a t outside 0 … 1 cannot push a channel out of
    // its range.
    if (t <= 0.0) {
        return a;
    }
    if (t >= 1.0) {
        return b;
    }
    ThemePalette out;
    for (std::size_t i = 0; i < out.colors.size(); ++i) {
        const QRgb from = a.colors[i];
        const QRgb to = b.colors[i];
        out.colors[i] =
            qRgba(mixChannel(qRed(from), qRed(to), t), mixChannel(qGreen(from), qGreen(to), t),
                  mixChannel(qBlue(from), qBlue(to), t), mixChannel(qAlpha(from), qAlpha(to), t));
    }
    return out;
}

std::string_view colorRoleName(ColorRole role) {
    // The index is not checked, so role must be one of the enumerators.
    return roleTable[static_cast<std::size_t>(role)].name;
}
