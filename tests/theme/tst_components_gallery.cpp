// Every shared component on one page (gallery/Gallery.qml) in both palettes: it loads and
// draws without a single warning, the page shows the palette's background and an open sheet
// dims the page with the scrim. With TEKO_GALLERY_DIR set the pictures are written there.

#include "theme/theme.h"
#include "theme/visual_system.h"

#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QTest>

namespace {

// The scrim composited over an opaque colour.
QRgb over(QRgb top, QRgb bottom) {
    const double a = qAlpha(top) / 255.0;
    auto mix = [a](int t, int b) { return int(std::lround(t * a + b * (1 - a))); };
    return qRgb(mix(qRed(top), qRed(bottom)), mix(qGreen(top), qGreen(bottom)),
                mix(qBlue(top), qBlue(bottom)));
}

bool similar(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 &&
           std::abs(qBlue(a) - qBlue(b)) <= 2;
}

} // namespace

class TestComponentsGallery : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void gallery_data();
    void gallery();
};

void TestComponentsGallery::initTestCase() {
    // Pinned, so that the desktop's settings are never asked for.
    qputenv("TEKO_THEME", "light");
    qputenv("TEKO_REDUCED_MOTION", "1");
    VisualSystem::loadFonts();
}

void TestComponentsGallery::gallery_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("sheet");
    QTest::newRow("light") << false << false;
    QTest::newRow("dark") << true << false;
    QTest::newRow("light, sheet open") << false << true;
    QTest::newRow("dark, sheet open") << true << true;
}

void TestComponentsGallery::gallery() {
    QFETCH(bool, dark);
    QFETCH(bool, sheet);
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    Theme& theme = Theme::instance();
    theme.setDarkOverride(dark);
    theme.transition().setCurrentTime(Theme::transitionMs);
    QCOMPARE(theme.shown(), ThemePalette::forDark(dark));

    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    VisualSystem::install(*view.engine());
    view.setSource(QUrl::fromLocalFile(QFINDTESTDATA("gallery/Gallery.qml")));
    QCOMPARE(view.status(), QQuickView::Ready);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    if (sheet) {
        view.rootObject()->setProperty("sheetOpen", true);
        QTest::qWait(300);
    } else {
        // Focus a row from the keyboard, then hover an icon-only button until its tooltip
        // shows.
        auto* row = view.rootObject()->findChild<QQuickItem*>(QStringLiteral("hoveredRow"));
        auto* hovered = view.rootObject()->findChild<QQuickItem*>(QStringLiteral("hoveredButton"));
        QVERIFY(row != nullptr && hovered != nullptr);
        row->findChild<QQuickItem*>(QStringLiteral("rowControl"))
            ->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&view, Qt::Key_Shift);
        QTest::mouseMove(&view, QPoint(1, 1));
        QTest::mouseMove(&view, hovered->mapToScene(QPointF(10, 10)).toPoint());
        QTest::qWait(800);
    }
    const QImage image = view.grabWindow();
    QVERIFY(!image.isNull());

    const QRgb background = theme.background().rgba();
    const QRgb expected = sheet ? over(theme.scrim().rgba(), background) : background;
    QVERIFY2(similar(image.pixel(2, 2), expected),
             qPrintable(QStringLiteral("corner %1, expected %2")
                            .arg(image.pixel(2, 2), 8, 16)
                            .arg(expected, 8, 16)));

    const QString folder = qEnvironmentVariable("TEKO_GALLERY_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        const QString name = QStringLiteral("gallery-%1%2.png")
                                 .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                      sheet ? QStringLiteral("-sheet") : QString());
        QVERIFY(image.save(QDir(folder).filePath(name)));
    }
}

QTEST_MAIN(TestComponentsGallery)
#include "tst_components_gallery.moc"
