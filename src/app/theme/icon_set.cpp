/*
 * Turns the fixed table of path strings into SVG text for the renderer. A lookup by name yields a
 * table row; svgText settles the stroke width, then takes the finished text from a process-wide
 * cache or builds and stores it there. The table is constant and read without a lock, while the
 * cache is shared and touched only under its mutex. The brand mark goes its own way: one filled
 * path, assembled anew on each call and not cached.
 */
#include "icon_set.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <array>

namespace {

using namespace std::string_view_literals;

// Circles and rectangles of the original drawings are written as arcs, so that every icon is
// a list of paths.
constexpr std::array power{"M12 2v10"sv, "M18.4 6.6a9 9 0 1 1-12.77.04"sv};
// A circle takes two half arcs, because a single SVG arc whose end equals its start draws nothing.
// Here the pen starts at (2, 12), sweeps to (22, 12) and comes back: centre (12, 12), radius 10.
constexpr std::array globe{"M2 12a10 10 0 1 0 20 0a10 10 0 1 0-20 0"sv,
                           "M12 2a14.5 14.5 0 0 0 0 20 14.5 14.5 0 0 0 0-20"sv, "M2 12h20"sv};
// Adjacent literals join into one string before the sv suffix applies, so a new path starts only
// after a comma. The spaces at the line ends are part of the data: without the first one, "4.033 "
// and "2.34" would run together into one malformed number.
constexpr std::array gear{
    "M9.671 4.136a2.34 2.34 0 0 1 4.659 0 2.34 2.34 0 0 0 3.319 1.915 2.34 2.34 0 0 1 2.33 4.033 "
    "2.34 2.34 0 0 0 0 3.831 2.34 2.34 0 0 1-2.33 4.033 2.34 2.34 0 0 0-3.319 1.915 2.34 2.34 0 "
    "0 1-4.659 0 2.34 2.34 0 0 0-3.32-1.915 2.34 2.34 0 0 1-2.33-4.033 2.34 2.34 0 0 0 "
    "0-3.831A2.34 "
    "2.34 0 0 1 6.35 6.051a2.34 2.34 0 0 0 3.319-1.915"sv,
    "M9 12a3 3 0 1 0 6 0a3 3 0 1 0-6 0"sv};
constexpr std::array routing{"m18 14 4 4-4 4"sv, "m18 2 4 4-4 4"sv,
                             "M2 18h1.973a4 4 0 0 0 3.3-1.7l5.454-8.6a4 4 0 0 1 3.3-1.7H22"sv,
                             "M2 6h1.972a4 4 0 0 1 3.6 2.2"sv,
                             "M22 18h-6.041a4 4 0 0 1-3.3-1.8l-.359-.45"sv};
constexpr std::array person{"M19 21v-2a4 4 0 0 0-4-4H9a4 4 0 0 0-4 4v2"sv,
                            "M8 7a4 4 0 1 0 8 0a4 4 0 1 0-8 0"sv};
constexpr std::array plus{"M5 12h14"sv, "M12 5v14"sv};
// Lower-case commands are relative and further pairs repeat the line: (15, 18), then (9, 12), then
// (15, 6).
constexpr std::array chevronLeft{"m15 18-6-6 6-6"sv};
constexpr std::array chevronRight{"m9 18 6-6-6-6"sv};
constexpr std::array chevronDown{"m6 9 6 6 6-6"sv};
constexpr std::array arrowDown{"M12 5v14"sv, "m19 12-7 7-7-7"sv};
constexpr std::array arrowUp{"m5 12 7-7 7 7"sv, "M12 19V5"sv};
// Pairs after the first one of an M are lines, so this goes (20, 6) to (9, 17), then relatively to
// (4, 12).
constexpr std::array check{"M20 6 9 17l-5-5"sv};
constexpr std::array close{"M18 6 6 18"sv, "m6 6 12 12"sv};
constexpr std::array clock{"M2 12a10 10 0 1 0 20 0a10 10 0 1 0-20 0"sv, "M12 6v6l4 2"sv};
constexpr std::array bolt{
    "M15.914 4a1.5 1.5 0 0 0-2.474-1.561l-9 9A1.5 1.5 0 0 0 5.5 14h4.002a.5.5 0 0 1 .471.666L8.086 "
    "20a1.5 1.5 0 0 0 2.475 1.56l9-9A1.5 1.5 0 0 0 18.5 10h-3.997a.5.5 0 0 1-.472-.667z"sv};
constexpr std::array terminal{"M12 19h8"sv, "m4 17 6-6-6-6"sv};
constexpr std::array copy{
    "M10 8h10a2 2 0 0 1 2 2v10a2 2 0 0 1-2 2H10a2 2 0 0 1-2-2V10a2 2 0 0 1 2-2z"sv,
    "M4 16c-1.1 0-2-.9-2-2V4c0-1.1.9-2 2-2h10c1.1 0 2 .9 2 2"sv};
constexpr std::array trash{"M10 11v6"sv, "M14 11v6"sv, "M19 6v14a2 2 0 0 1-2 2H7a2 2 0 0 1-2-2V6"sv,
                           "M3 6h18"sv, "M8 6V4a2 2 0 0 1 2-2h4a2 2 0 0 1 2 2v2"sv};
constexpr std::array refresh{"M3 12a9 9 0 0 1 9-9 9.75 9.75 0 0 1 6.74 2.74L21 8"sv, "M21 3v5h-5"sv,
                             "M21 12a9 9 0 0 1-9 9 9.75 9.75 0 0 1-6.74-2.74L3 16"sv,
                             "M8 16H3v5"sv};
constexpr std::array clipboard{
    "M9 2h6a1 1 0 0 1 1 1v2a1 1 0 0 1-1 1H9a1 1 0 0 1-1-1V3a1 1 0 0 1 1-1z"sv,
    "M16 4h2a2 2 0 0 1 2 2v14a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2h2"sv};
// The handle runs from (21, 21) to (16.66, 16.66), which is where the diagonal meets the rim of
// the circle with centre (11, 11) and radius 8.
constexpr std::array search{"m21 21-4.34-4.34"sv, "M3 11a8 8 0 1 0 16 0a8 8 0 1 0-16 0"sv};
constexpr std::array link{"m11 6 1.5-1.5a5 5 0 0 1 8.415 3.51A5 5 0 0 1 19.5 11.5L18 13"sv,
                          "m13 18-1.5 1.5a5 5 0 0 1-8.415-3.51A5 5 0 0 1 4.5 12.5L6 11"sv,
                          "m9 15 6-6"sv};
// The last path is a line only 0.01 long: the round caps set in buildSvg turn it into a dot as
// wide as the stroke.
constexpr std::array alert{"M2 12a10 10 0 1 0 20 0a10 10 0 1 0-20 0"sv, "M12 8v4"sv,
                           "M12 16h.01"sv};

// Most icons draw at 1.8; small arrows, the check mark and the cross need a heavier line to
// read at their sizes.
constexpr double regular = 1.8;
// Each row only views the path arrays above, which have static storage, so the views stay valid
// for the whole process. The count must match the rows: too many do not compile, while too few
// leave rows with an empty name and no paths at the end. Names must be unique, since find stops at
// the first match.
const std::array<IconData, 23> icons{{
    {"power", power, regular},
    {"globe", globe, regular},
    {"gear", gear, regular},
    {"routing", routing, regular},
    {"person", person, regular},
    {"plus", plus, 2.0},
    {"chevronLeft", chevronLeft, 2.0},
    {"chevronRight", chevronRight, 2.0},
    {"chevronDown", chevronDown, 2.0},
    {"arrowDown", arrowDown, 2.2},
    {"arrowUp", arrowUp, 2.2},
    {"check", check, 2.4},
    {"close", close, 2.2},
    {"clock", clock, regular},
    {"bolt", bolt, regular},
    {"terminal", terminal, regular},
    {"copy", copy, regular},
    {"trash", trash, regular},
    {"refresh", refresh, regular},
    {"clipboard", clipboard, regular},
    {"search", search, regular},
    {"link", link, regular},
    {"alert", alert, regular},
}};

// A fennec's head: the tall, broad ears with their hollows, the cheek tufts, the muzzle
// narrowing to the nose, and the eyes and nose cut out, all in one even-odd path.
constexpr std::string_view brandPath =
    // Head, from the tip of the nose up the left cheek, round the left ear, over the crown
    // and down the right side.
    "M772.5 1242C745 1242 725 1225 705 1200L590 1062C562 1030 522 1004 474 990L392 962"
    "C424 936 450 906 458 872C463 848 467 824 470 802C420 640 384 460 391 320"
    "C392 296 412 286 430 300C540 400 640 520 706 628C728 622 750 620 772.5 620"
    "C795 620 817 622 839 628C905 520 1005 400 1115 300C1133 286 1153 296 1154 320"
    "C1161 460 1125 640 1075 802C1078 824 1082 848 1087 872C1095 906 1121 936 1153 962"
    "L1071 990C1023 1004 983 1030 955 1062L840 1200C820 1225 800 1242 772.5 1242Z"
    // Ear hollows.
    "M442 404C478 530 498 648 504 750C556 692 606 650 648 632C590 534 508 446 442 404Z"
    "M1103 404C1037 446 955 534 897 632C939 650 989 692 1041 750C1047 648 1067 530 1103 404Z"
    // Eyes, slanted towards the nose.
    "M600 892C626 862 672 860 706 894C680 926 630 930 600 892Z"
    "M945 892C915 930 865 926 839 894C873 860 919 862 945 892Z"
    // The nose.
    "M734 1162C752 1150 793 1150 811 1162C806 1190 786 1206 772.5 1206"
    "C759 1206 739 1190 734 1162Z";

// Stroke, caps and joins are set once on the root element and inherited by the paths. Black is
// just a carrier colour, because tinting keeps only the coverage.
QByteArray buildSvg(const IconData& icon, double strokeWidth) {
    QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" "
                     "fill=\"none\" stroke=\"#000000\" stroke-width=\"";
    // The same format as in the cache key of svgText, so two widths that share a key also give the
    // same text.
    svg += QByteArray::number(strokeWidth, 'g', 6);
    svg += "\" stroke-linecap=\"round\" stroke-linejoin=\"round\">";
    for (std::string_view path : icon.paths) {
        svg += "<path d=\"";
        // A string_view need not end in a zero byte, so the length is passed along.
        svg += QByteArray(path.data(), static_cast<qsizetype>(path.size()));
        svg += "\"/>";
    }
    svg += "</svg>";
    return svg;
}

// The mutex guards the hash; entries are added but not removed, which is what lets builtCount use
// the size as a count of builds.
struct SvgCache {
    QMutex mutex;
    QHash<QString, QByteArray> texts;
};

// Created on first use, which C++ makes thread-safe, so there is no dependence on the
// initialisation order of other globals.
SvgCache& cache() {
    static SvgCache instance;
    return instance;
}

} // namespace

namespace IconSet {

// Walks the table row by row and compares exactly, case included. The pointer leads into the
// constant table, so callers may keep it but do not own it.
const IconData* find(QStringView name) {
    for (const IconData& icon : icons) {
        if (name == QLatin1String(icon.name.data(), static_cast<qsizetype>(icon.name.size()))) {
            return &icon;
        }
    }
    return nullptr;
}

std::span<const IconData> all() {
    return icons;
}

std::optional<QByteArray> svgText(QStringView name, double strokeWidth) {
    const IconData* icon = find(name);
    // Unknown names leave before the cache is touched, so they cannot fill it with useless keys.
    if (icon == nullptr) {
        return std::nullopt;
    }
    // Resolving the default before making the key lets both spellings share one entry: "power"
    // with 0 and "power" with 1.8 both become "power/1.8".
    const double width = strokeWidth > 0 ? strokeWidth : icon->strokeWidth;
    const QString key = name.toString() + QLatin1Char('/') + QString::number(width, 'g', 6);
    SvgCache& store = cache();
    // Held until the return value has been copied. Building also happens under the lock, so two
    // threads asking for the same new pair build it once.
    QMutexLocker lock(&store.mutex);
    auto found = store.texts.constFind(key);
    if (found != store.texts.constEnd()) {
        return *found;
    }
    // Returned by value, so the caller's text does not depend on the hash, which may move its
    // entries as it grows.
    return *store.texts.insert(key, buildSvg(*icon, width));
}

int builtCount() {
    SvgCache& store = cache();
    QMutexLocker lock(&store.mutex);
    return static_cast<int>(store.texts.size());
}

QByteArray brandSvgText() {
    // The view box spans x from 360 to 1185, so its middle is 772.5, the axis on which the head is
    // drawn. The even-odd rule makes the ears' hollows, the eyes and the nose holes, as each lies
    // inside the head's outline; a plain non-zero fill could paint them over.
    QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"360 285 825 965\">"
                     "<path fill=\"#000000\" fill-rule=\"evenodd\" d=\"";
    svg += QByteArray(brandPath.data(), static_cast<qsizetype>(brandPath.size()));
    svg += "\"/></svg>";
    return svg;
}

} // namespace IconSet
