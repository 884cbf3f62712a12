/*
 * Renders SVG icons, the brand mark and round flags into images for QML. requestImage() settles
 * the size and render() splits the id and chooses the drawing path by kind. Both paths keep their
 * drawn pictures in one process-wide cache without eviction; tinted() then colours a copy for each
 * request. An id that cannot be resolved gives a transparent image of the requested size and a
 * warning.
 */
#include "icon_provider.h"

#include "icon_set.h"

#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

namespace {

Q_LOGGING_CATEGORY(lcIcons, "teko.theme.icons")

constexpr int defaultSide = 24;

// The id carries the colour without '#', which would start a fragment in a URL. Eight digits put
// alpha first: 80ff0000 is half-transparent red. Text that does not parse gives black.
QColor parseColor(QStringView hex) {
    QColor color(QLatin1Char('#') + hex.toString());
    return color.isValid() ? color : QColor(Qt::black);
}

QImage transparent(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so it must be cleared before anything is painted
    // over it.
    image.fill(Qt::transparent);
    return image;
}

// Drawn shapes by (SVG text or flag code, pixel size). A theme change re-tints every visible
// icon on each frame of its blend; only the tint is redone then, not the SVG rendering.
class PictureCache {
public:
    // The lock is released while draw() runs, so a slow rendering does not hold up other threads.
    // Two threads missing the same key may both draw it; the later insert replaces an equal
    // picture.
    template <typename Draw> QImage get(const QByteArray& key, Draw draw) {
        {
            QMutexLocker lock(&_mutex);
            auto found = _pictures.constFind(key);
            if (found != _pictures.constEnd()) {
                return *found;
            }
        }
        QImage picture = draw();
        QMutexLocker lock(&_mutex);
        _pictures.insert(key, picture);
        return picture;
    }

private:
    // Guards _pictures, as Qt may request images from several threads at once.
    QMutex _mutex;
    QHash<QByteArray, QImage> _pictures;
};

PictureCache& pictures() {
    static PictureCache cache;
    return cache;
}

QByteArray sizeKey(QSize size) {
    return QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height());
}

QImage tinted(const QByteArray& svg, QSize size, const QColor& color) {
    // The key leaves out the colour, so every tint of an icon at one size shares a single shape.
    const QImage shape = pictures().get(svg + sizeKey(size), [&svg, size] {
        QImage image = transparent(size);
        QSvgRenderer renderer(svg);
        renderer.setAspectRatioMode(Qt::KeepAspectRatio);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
        return image;
    });
    // A deep copy, so painting the tint leaves the cached shape as it was.
    QImage image = shape.copy();
    QPainter painter(&image);
    // SourceIn keeps the shape's alpha and replaces its colours: a half-covered edge pixel filled
    // with opaque red becomes half-transparent red.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    return image;
}

// Only a two-letter code names a flag file; nothing else reaches the resource path.
bool isFlagCode(QStringView code) {
    return code.size() == 2 && code[0] >= u'a' && code[0] <= u'z' && code[1] >= u'a' &&
           code[1] <= u'z';
}

QImage circularFlag(QStringView code, QSize size) {
    if (!isFlagCode(code)) {
        qCWarning(lcIcons) << "not a flag code" << code.toString();
        return transparent(size);
    }
    QFile file(QStringLiteral(":/assets/flags/") + code.toString() + QStringLiteral(".svg"));
    if (!file.exists()) {
        qCWarning(lcIcons) << "no flag for" << code.toString();
        return transparent(size);
    }
    // The prefix keeps flag keys apart from those built of SVG text. Capturing the file by
    // reference works because get() calls draw before it returns.
    return pictures().get("flag:" + code.toLatin1() + ':' + sizeKey(size), [&file, size] {
        QImage image = transparent(size);
        if (!file.open(QIODevice::ReadOnly)) {
            return image;
        }
        QSvgRenderer renderer(file.readAll());
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath circle;
        circle.addEllipse(QRectF(QPointF(0, 0), QSizeF(size)));
        // The clip must be set before rendering, as it affects only what is painted afterwards.
        painter.setClipPath(circle);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
        return image;
    });
}

} // namespace

IconImageProvider::IconImageProvider(Kind kind)
    : QQuickImageProvider(QQuickImageProvider::Image), _kind(kind) {}

QImage IconImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    // Without a sourceSize the request comes as -1x-1 (or -2x-2 on scaled screens).
    const QSize side = requestedSize.isValid() && !requestedSize.isEmpty()
                           ? requestedSize
                           : QSize(defaultSide, defaultSide);
    QImage image = render(_kind, id, side);
    // QML's caller may pass no size pointer, so it is filled in only when given.
    if (size != nullptr) {
        *size = image.size();
    }
    return image;
}

// Flag and Brand use only the first part of the id, as in "de" or "ff8800". Other kinds need
// exactly three: a name, a number and a colour. The parts are views into id and must not outlive
// it.
QImage IconImageProvider::render(Kind kind, const QString& id, QSize size) {
    const QList<QStringView> parts = QStringView(id).split(QLatin1Char('/'));
    if (kind == Kind::Flag) {
        return circularFlag(parts.isEmpty() ? QStringView() : parts.constFirst(), size);
    }
    if (kind == Kind::Brand) {
        const QColor color = parseColor(parts.isEmpty() ? QStringView() : parts.constFirst());
        return tinted(IconSet::brandSvgText(), size, color);
    }
    if (parts.size() != 3) {
        qCWarning(lcIcons) << "malformed icon id" << id;
        return transparent(size);
    }
    const std::optional<QByteArray> svg = IconSet::svgText(parts[0], parts[1].toDouble());
    if (!svg) {
        qCWarning(lcIcons) << "unknown icon" << parts[0].toString();
        return transparent(size);
    }
    return tinted(*svg, size, parseColor(parts[2]));
}
