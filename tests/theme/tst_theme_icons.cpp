// Icons, the brand mark, the flags and the fonts: the SVG text of each (icon, stroke width) is
// built once, a drawn picture carries only the asked colour, names or codes that are not there
// are reported without drawing anything; the number font has tabular digits, Cyrillic titles
// fall back to Inter, and every vendored licence can be read.

#include "theme/icon_provider.h"
#include "theme/icon_set.h"
#include "theme/theme.h"
#include "theme/visual_system.h"
#include "utils/licence_registry.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include <QSignalSpy>
#include <QTest>
#include <QXmlStreamReader>

namespace {

// The result of inspect(). Opaque and transparent add up to the number of pixels in the image, and
// otherColour is a part of opaque.
struct Coverage {
    // Any pixel with alpha above 0 counts, also a faint edge, so this is a count of visible pixels
    // rather than of solid ones.
    int opaque = 0;
    int transparent = 0;
    int otherColour = 0;
};

// Counts pixels: fully transparent ones, and visible ones whose colour (alpha removed) is not
// the expected one.
Coverage inspect(const QImage& image, QColor expected) {
    Coverage coverage;
    // This format isn't premultiplied, so the channels can be compared directly. Dividing the
    // alpha back out is coarse: one stored step is about 25 levels at alpha 10 but only about 2 at
    // alpha 128, hence the threshold and the tolerance below.
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            const QRgb pixel = pixels.pixel(x, y);
            if (qAlpha(pixel) == 0) {
                ++coverage.transparent;
                continue;
            }
            ++coverage.opaque;
            // Faint anti-aliased edges lose precision when un-premultiplied.
            if (qAlpha(pixel) >= 128 && (std::abs(qRed(pixel) - expected.red()) > 2 ||
                                         std::abs(qGreen(pixel) - expected.green()) > 2 ||
                                         std::abs(qBlue(pixel) - expected.blue()) > 2)) {
                ++coverage.otherColour;
            }
        }
    }
    return coverage;
}

} // namespace

// The icon texts and the licence registry are shared by the whole process, so what one test builds
// is still there for the next. Tests that count entries therefore compare with a number taken at
// their own start.
class TestThemeIcons : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void numberFontHasTabularDigits_data();
    void numberFontHasTabularDigits();
    void cyrillicTitlesFallBackToInter();
    void vendoredLicencesAreReadable();
    void everyNamedIconIsThere_data();
    void everyNamedIconIsThere();
    void svgTextIsTheStandardStrokeDrawing();
    void svgTextIsBuiltOncePerPair();
    void drawnInTheAskedColourOnTransparent_data();
    void drawnInTheAskedColourOnTransparent();
    void anotherColourKeepsTheShape();
    void unknownNamesAreReported_data();
    void unknownNamesAreReported();
    void brandMarkIsOneFilledPath();
    void flagsAreCroppedToACircle_data();
    void flagsAreCroppedToACircle();
};

// Qt Test runs this once before all the other tests. The font tests need the bundled families to
// be registered by then.
void TestThemeIcons::initTestCase() {
    VisualSystem::loadFonts();
}

// The digits are checked at four weights, since a font file or instance could be right at one
// weight and proportional at another.
void TestThemeIcons::numberFontHasTabularDigits_data() {
    QTest::addColumn<int>("weight");
    QTest::newRow("regular") << int(QFont::Normal);
    QTest::newRow("medium") << int(QFont::Medium);
    QTest::newRow("semi-bold") << int(QFont::DemiBold);
    QTest::newRow("bold") << int(QFont::Bold);
}

void TestThemeIcons::numberFontHasTabularDigits() {
    QFETCH(int, weight);
    QFont number(Theme::numFont());
    number.setPixelSize(16);
    number.setWeight(QFont::Weight(weight));
    QFont text(Theme::textFont());
    text.setPixelSize(16);
    text.setWeight(QFont::Weight(weight));
    // QFontInfo tells which font was really chosen. Without this check a missing family would be
    // replaced silently, and a substitute with even digits could pass.
    QCOMPARE(QFontInfo(number).family(), Theme::numFont());
    const QFontMetricsF numberMetrics(number);
    const QFontMetricsF textMetrics(text);
    // Inter itself is proportional: the tabular copy is what makes the columns line up.
    QVERIFY(textMetrics.horizontalAdvance(QStringLiteral("111")) <
            textMetrics.horizontalAdvance(QStringLiteral("888")) - 1);
    // The eight serves as the reference width. Each digit may differ from it by less than 0.05 px,
    // which allows for floating-point noise but not for a visible shift.
    const qreal eight = numberMetrics.horizontalAdvance(QStringLiteral("8"));
    for (QChar digit : QStringLiteral("0123456789")) {
        QVERIFY2(std::abs(numberMetrics.horizontalAdvance(digit) - eight) < 0.05,
                 qPrintable(QString(digit)));
    }
    // Whole strings are measured too, because kerning between neighbours could still move the
    // columns when the single digits are equal. The colon is the same on both sides and cancels
    // out.
    QCOMPARE(numberMetrics.horizontalAdvance(QStringLiteral("11:11")),
             numberMetrics.horizontalAdvance(QStringLiteral("88:88")));
}

void TestThemeIcons::cyrillicTitlesFallBackToInter() {
    QFont display(Theme::displayFont());
    display.setPixelSize(22);
    display.setWeight(QFont::DemiBold);
    // Latin and Cyrillic in one string, so that the layout has to split it between two fonts.
    QTextLayout layout(QStringLiteral("Add сервер"), display);
    // The glyph runs exist only after a line has been created between beginLayout() and
    // endLayout().
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList families;
    // Each run uses a single raw font, so the list of families shows every font that took part in
    // drawing the title.
    for (const QGlyphRun& run : layout.glyphRuns()) {
        families << run.rawFont().familyName();
    }
    QVERIFY2(families.contains(Theme::displayFont()), qPrintable(families.join(u',')));
    // A family outside these two would mean that a font of the machine had stepped in, and the
    // title would look different from one system to another.
    for (const QString& family : families) {
        QVERIFY2(family == Theme::displayFont() || family == Theme::textFont(),
                 qPrintable(families.join(u',')));
    }
    QVERIFY2(families.contains(Theme::textFont()), qPrintable(families.join(u',')));
}

void TestThemeIcons::vendoredLicencesAreReadable() {
    // The registry may already hold entries from elsewhere. Only those from this index on are
    // examined, which relies on new entries being added at the end.
    const int before = LicenceRegistry::instance().size();
    registerFontLicences();
    const std::vector<LicenceEntry> entries = LicenceRegistry::instance().entries();
    QStringList packages;
    for (std::size_t i = static_cast<std::size_t>(before); i < entries.size(); ++i) {
        // More than 500 characters are asked for, so an empty text or a bare licence name in place
        // of the full wording fails.
        QVERIFY2(entries[i].text.size() > 500, qPrintable(entries[i].package));
        packages << entries[i].package;
    }
    for (const char* expected :
         {"Inter", "Space Grotesk", "JetBrains Mono", "Lucide icons", "flag-icons"}) {
        QVERIFY2(packages.contains(QString::fromLatin1(expected)), expected);
    }
}

void TestThemeIcons::everyNamedIconIsThere_data() {
    QTest::addColumn<QString>("name");
    for (const char* name :
         {"power",       "globe",        "gear",        "routing",   "person",  "plus",
          "chevronLeft", "chevronRight", "chevronDown", "arrowDown", "arrowUp", "check",
          "close",       "clock",        "bolt",        "terminal",  "copy",    "trash",
          "refresh",     "clipboard",    "search",      "link",      "alert"}) {
        QTest::newRow(name) << QString::fromLatin1(name);
    }
}

// Checks the data behind a name and then the drawing made from it, as a path that can't be parsed
// would pass the first part and leave an empty picture.
void TestThemeIcons::everyNamedIconIsThere() {
    QFETCH(QString, name);
    const IconData* icon = IconSet::find(name);
    QVERIFY(icon != nullptr);
    QVERIFY(!icon->paths.empty());
    QVERIFY(icon->strokeWidth >= 1.8 && icon->strokeWidth <= 2.4);
    // The id is name/stroke width/colour, and a width of 0 takes the icon's own.
    const QImage image =
        IconImageProvider::render(IconImageProvider::Kind::Icon, name + "/0/000000", {24, 24});
    const Coverage coverage = inspect(image, Qt::black);
    // Of the 576 pixels in a 24 by 24 image more than 10 must be visible, and more than 100 must
    // stay clear, which a filled square would fail.
    QVERIFY2(coverage.opaque > 10, "the icon draws something");
    QVERIFY2(coverage.transparent > 100, "and leaves most of its square empty");
}

void TestThemeIcons::svgTextIsTheStandardStrokeDrawing() {
    const IconData* icon = IconSet::find(u"refresh");
    QVERIFY(icon != nullptr);
    // The width 2.5 lies above the 1.8 to 2.4 that the named icons have themselves, so finding it
    // in the root element shows that the argument was used.
    const std::optional<QByteArray> svg = IconSet::svgText(u"refresh", 2.5);
    QVERIFY(svg.has_value());
    QXmlStreamReader xml(*svg);
    QVERIFY(xml.readNextStartElement());
    QCOMPARE(xml.name(), u"svg");
    QCOMPARE(xml.namespaceUri(), u"http://www.w3.org/2000/svg");
    const QXmlStreamAttributes root = xml.attributes();
    QCOMPARE(root.value("viewBox"), u"0 0 24 24");
    QCOMPARE(root.value("fill"), u"none");
    QCOMPARE(root.value("stroke-width"), u"2.5");
    QCOMPARE(root.value("stroke-linecap"), u"round");
    QCOMPARE(root.value("stroke-linejoin"), u"round");
    QStringList paths;
    // Walks the direct children of the root. Skipping to the end of each path is needed so that
    // the next call finds its sibling instead of looking inside it.
    while (xml.readNextStartElement()) {
        QCOMPARE(xml.name(), u"path");
        paths << xml.attributes().value("d").toString();
        xml.skipCurrentElement();
    }
    // The loop also stops at a parse error, so without this check a broken text could pass for a
    // short one.
    QVERIFY(!xml.hasError());
    QCOMPARE(paths.size(), static_cast<qsizetype>(icon->paths.size()));
    // The length is passed along with the pointer, so the path data needs no terminating null.
    QCOMPARE(paths.first(),
             QString::fromLatin1(icon->paths.front().data(),
                                 static_cast<qsizetype>(icon->paths.front().size())));
}

// Uses the count of built texts to tell a cached answer from a new one, as the returned text would
// be the same in both cases.
void TestThemeIcons::svgTextIsBuiltOncePerPair() {
    const int before = IconSet::builtCount();
    // No other test here asks for this icon at width 1.3. If one did, the pair would already be
    // built and the count below would not rise.
    const std::optional<QByteArray> first = IconSet::svgText(u"link", 1.3);
    QCOMPARE(IconSet::builtCount(), before + 1);
    for (int i = 0; i < 50; ++i) {
        QCOMPARE(IconSet::svgText(u"link", 1.3), first);
    }
    QCOMPARE(IconSet::builtCount(), before + 1);
    // Drawing through the provider uses the same entry.
    IconImageProvider::render(IconImageProvider::Kind::Icon, "link/1.3/ff0000", {24, 24});
    QCOMPARE(IconSet::builtCount(), before + 1);

    // Another width is another pair; 0 means the icon's own width, the same pair as naming it.
    IconSet::svgText(u"link", 3);
    QCOMPARE(IconSet::builtCount(), before + 2);
    const std::optional<QByteArray> ownWidth = IconSet::svgText(u"link", 0);
    // Taken after the call instead of expecting one more, because the icon at its own width may
    // already have been built by the test that draws every named icon.
    const int afterOwn = IconSet::builtCount();
    QCOMPARE(IconSet::svgText(u"link", IconSet::find(u"link")->strokeWidth), ownWidth);
    QCOMPARE(IconSet::builtCount(), afterOwn);
    // Unknown names are not cached.
    QVERIFY(!IconSet::svgText(u"nope", 0));
    QCOMPARE(IconSet::builtCount(), afterOwn);
}

void TestThemeIcons::drawnInTheAskedColourOnTransparent_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("side");
    // The ids carry the colour as hex digits without a leading #. The sides stand for 24, 48, 36
    // and 30 pixel requests.
    QTest::newRow("accent, 24 px") << "check/0/4f46e5" << QColor(0x4F, 0x46, 0xE5) << 24;
    QTest::newRow("red at 2x") << "plus/0/ff0000" << QColor(Qt::red) << 48;
    QTest::newRow("white, 1.5x") << "gear/0/ffffff" << QColor(Qt::white) << 36;
    // Eight digits put the alpha first, so 80 is 128 of 255. The expected colour leaves it out
    // because inspect() compares without alpha, and 128 just reaches the limit from which colours
    // are compared.
    QTest::newRow("with alpha") << "close/0/80ef4444" << QColor(0xEF, 0x44, 0x44) << 30;
}

void TestThemeIcons::drawnInTheAskedColourOnTransparent() {
    QFETCH(QString, id);
    QFETCH(QColor, colour);
    QFETCH(int, side);
    QSize size;
    IconImageProvider provider(IconImageProvider::Kind::Icon);
    // Goes through requestImage(), the entry that QML uses, so the reported size is covered as
    // well as the picture.
    const QImage image = provider.requestImage(id, &size, QSize(side, side));
    QCOMPARE(image.size(), QSize(side, side));
    QCOMPARE(size, QSize(side, side));
    const Coverage coverage = inspect(image, colour);
    // More visible pixels than the side is long, for example over 24 in a 24 pixel square, so an
    // empty picture can't pass the colour check by having nothing to compare.
    QVERIFY(coverage.opaque > side);
    QCOMPARE(coverage.otherColour, 0);
    // The corners are outside every icon's strokes.
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(image.pixel(side - 1, side - 1)), 0);
}

// Shapes are kept and only re-tinted: a second colour must give exactly the same coverage.
void TestThemeIcons::anotherColourKeepsTheShape() {
    for (const char* kind : {"icon", "brand"}) {
        const bool brand = QByteArray(kind) == "brand";
        // A brand id is the colour alone, while an icon id also needs the name and the width in
        // front.
        const auto draw = [brand](const QString& colour) {
            return brand
                       ? IconImageProvider::render(IconImageProvider::Kind::Brand, colour, {40, 40})
                       : IconImageProvider::render(IconImageProvider::Kind::Icon,
                                                   "routing/0/" + colour, {40, 40});
        };
        const QImage red = draw(QStringLiteral("ff0000")).convertToFormat(QImage::Format_ARGB32);
        const QImage blue = draw(QStringLiteral("0000ff")).convertToFormat(QImage::Format_ARGB32);
        // Red is asked for again after blue, so a tint that had altered the kept shape would show
        // up as a difference from the first red.
        const QImage again = draw(QStringLiteral("ff0000")).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(again, red);
        QCOMPARE(inspect(blue, Qt::blue).otherColour, 0);
        // Alpha alone carries the shape, so comparing it at all 1600 pixels shows that the colour
        // had no effect on the outline or its smooth edges.
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 40; ++x) {
                QCOMPARE(qAlpha(blue.pixel(x, y)), qAlpha(red.pixel(x, y)));
            }
        }
    }
}

void TestThemeIcons::unknownNamesAreReported_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("warning");
    // Two kinds of failure are told apart: an id of the right form whose name isn't known, and an
    // id without its three parts.
    QTest::newRow("unknown name") << "spaceship/0/ff0000"
                                  << "unknown icon \"spaceship\"";
    QTest::newRow("case matters") << "Power/0/ff0000"
                                  << "unknown icon \"Power\"";
    QTest::newRow("missing parts") << "power"
                                   << "malformed icon id \"power\"";
}

void TestThemeIcons::unknownNamesAreReported() {
    QFETCH(QString, id);
    QFETCH(QString, warning);
    // Must come before the drawing. The text has to match exactly, and Qt Test fails the test if
    // the message never arrives.
    QTest::ignoreMessage(QtWarningMsg, warning.toUtf8().constData());
    QSize size;
    IconImageProvider provider(IconImageProvider::Kind::Icon);
    const QImage image = provider.requestImage(id, &size, QSize(20, 20));
    // Even a failed request reports the size that was asked for.
    QCOMPARE(size, QSize(20, 20));
    // Only the visible pixels matter here, so the colour passed in has no influence.
    QCOMPARE(inspect(image, Qt::red).opaque, 0);
}

void TestThemeIcons::brandMarkIsOneFilledPath() {
    const QByteArray svg = IconSet::brandSvgText();
    QXmlStreamReader xml(svg);
    QVERIFY(xml.readNextStartElement());
    QCOMPARE(xml.attributes().value("viewBox"), u"360 285 825 965");
    // Counts the direct children of the root; any element other than a path stops the test at the
    // name check.
    int paths = 0;
    while (xml.readNextStartElement()) {
        ++paths;
        QCOMPARE(xml.name(), u"path");
        QVERIFY(!xml.attributes().value("d").isEmpty());
        xml.skipCurrentElement();
    }
    QCOMPARE(paths, 1);

    const QImage image =
        IconImageProvider::render(IconImageProvider::Kind::Brand, "22c55e", {96, 96});
    const Coverage coverage = inspect(image, QColor(0x22, 0xC5, 0x5E));
    QCOMPARE(coverage.otherColour, 0);
    // A solid shape of a fair size with room around it in the square.
    QVERIFY(coverage.opaque > 96 * 96 / 5);
    // In whole numbers the limits are more than 1843 visible and more than 2304 clear pixels out
    // of 9216. Together they rule out both a thin outline and a filled square.
    QVERIFY(coverage.transparent > 96 * 96 / 4);
    QCOMPARE(qAlpha(image.pixel(0, 95)), 0);
}

void TestThemeIcons::flagsAreCroppedToACircle_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("drawn");
    QTest::addColumn<QString>("warning");
    QTest::newRow("de") << "de" << true << QString();
    QTest::newRow("gb") << "gb" << true << QString();
    // This code has the right form but no flag, so its warning differs from that of the next two,
    // which are refused as codes.
    QTest::newRow("not in the set") << "zz" << false << "no flag for \"zz\"";
    QTest::newRow("upper case is not a file name") << "DE" << false << "not a flag code \"DE\"";
    QTest::newRow("path in the code") << ".." << false << "not a flag code \"..\"";
}

void TestThemeIcons::flagsAreCroppedToACircle() {
    QFETCH(QString, code);
    QFETCH(bool, drawn);
    QFETCH(QString, warning);
    // Expected only when the row names a warning, since an announced message that never comes is
    // itself a failure.
    if (!warning.isEmpty()) {
        QTest::ignoreMessage(QtWarningMsg, warning.toUtf8().constData());
    }
    const QImage image = IconImageProvider::render(IconImageProvider::Kind::Flag, code, {40, 40});
    QCOMPARE(image.size(), QSize(40, 40));
    // Checks both cases at once: the centre must be fully opaque for a known flag and must not be
    // for any other code.
    QCOMPARE(qAlpha(image.pixel(20, 20)) == 255, drawn);
    // Outside the circle nothing is drawn.
    QCOMPARE(qAlpha(image.pixel(1, 1)), 0);
    // The circle's radius is 20, and the middle of this pixel is 18.5 from the centre on both
    // axes, about 26 along the diagonal. It therefore lies clear of the smoothed edge.
    QCOMPARE(qAlpha(image.pixel(38, 38)), 0);
}

// The tests need the GUI application created here, because fonts can't be loaded or measured
// without one.
QTEST_MAIN(TestThemeIcons)
#include "tst_theme_icons.moc"
