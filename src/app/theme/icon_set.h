#pragma once
// The window's stroke icons (24 × 24 grid, paths after Lucide, ISC licence) and the brand
// mark, kept as path strings. The SVG text of an icon is built once per (icon, stroke width)
// and kept for the whole process.

#include <QByteArray>
#include <QString>

#include <optional>
#include <span>
#include <string_view>

struct IconData {
    std::string_view name;
    std::span<const std::string_view> paths;
    double strokeWidth;
};

namespace IconSet {

// The icon of that name, or nothing when there is none.
const IconData* find(QStringView name);
std::span<const IconData> all();

// The SVG text of the icon drawn with the stroke width (0 or less: the icon's own), black on
// transparent; nothing for an unknown name. Built once per pair, then served from the cache.
std::optional<QByteArray> svgText(QStringView name, double strokeWidth = 0);

// How many SVG texts have been built so far (the cache's size); for tests.
int builtCount();

// The brand mark: one filled path in the view box "360 285 825 965".
QByteArray brandSvgText();

} // namespace IconSet
