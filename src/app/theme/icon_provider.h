#pragma once
// Draws the stroke icons and the brand mark for Image items: the SVG text is rendered at the
// size asked for (Image.sourceSize × device pixel ratio, so the picture stays sharp) and
// tinted with one colour (source-in). Ids:
//   image://icon/<name>/<stroke width, 0 = the icon's own>/<colour as hex, RRGGBB or AARRGGBB>
//   image://brand/<colour as hex>
//   image://flag/<lower-case country code>   (the square flag cropped to a circle)

#include <QQuickImageProvider>

class IconImageProvider : public QQuickImageProvider {
public:
    enum class Kind { Icon, Brand, Flag };

    explicit IconImageProvider(Kind kind);

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    // The tinted picture itself; an unknown icon gives a transparent picture and a warning.
    static QImage render(Kind kind, const QString& id, QSize size);

private:
    Kind _kind;
};
