/*
 * Paints a header button or panel entirely by hand. It picks a base colour, fills a vertical
 * gradient clipped to a rounded outline, draws two outline passes and an inner highlight, and then
 * the icon and text. myOpacity scales every layer, and the fill is halved while the window is
 * inactive.
 */
#include "MyHeaderButton.h"

#include "core/SettingKeys.h"
#include "core/Tools.h"
#include "widgets/QtWin.h"

#include <QLinearGradient>
#include <QPainter>

namespace {
// Defaults to the 0..1 range of HSL components.
double Clamp(double value, double low = 0.0, double high = 1.0)
{
    return qBound(low, value, high);
}

// Clamps saturation and lightness, so the offsets callers add cannot leave the valid range; the
// hue is passed through.
QColor Hsl(double hue, double saturation, double lightness)
{
    return QColor::fromHslF(hue, Clamp(saturation), Clamp(lightness));
}
} // namespace

QPainterPath roundedRectPath(const QRect &rect, int radius)
{
    // The radius is clamped to 5..9: for example, a radius of 0 still gives 5-pixel corners.
    const int r = qBound(5, radius, 9);
    const int x = rect.left();
    const int y = rect.top();
    // right and bottom lie one past QRect::right() and bottom(), so callers pass a rect one pixel
    // smaller than the area to outline, as paintEvent does with w - 1.
    const int right = x + rect.width();
    const int bottom = y + rect.height();

    QPainterPath path;
    // The path runs clockwise from the bottom-left. The top corners use r-sized arcs and the
    // bottom ones use smaller, offset boxes; for r 9 the bottom-right arc's box is 5 pixels.
    path.moveTo(x, bottom - r);
    path.lineTo(x, y + r);
    path.arcTo(QRectF(x, y, r, r), 180, -90);
    path.arcTo(QRectF(right - r, y, r, r), 90, -90);
    path.lineTo(right - 1, bottom - r - 1);
    path.arcTo(QRectF(right - r + 3, bottom - r + 5, r - 4, r - 4), 0, -90);
    path.lineTo(x + r - 1, bottom);
    path.arcTo(QRectF(x, bottom - r, r - 5, r), 270, -90);
    path.closeSubpath();
    return path;
}

MyHeaderButton::MyHeaderButton(QWidget *parent)
    : QPushButton(parent)
{ }

void MyHeaderButton::paintEvent(QPaintEvent *)
{
    Tools *tools = Tools::instance();
    const int w = width();
    const int h = height();

    QPainter painter(this);
    painter.setOpacity(myOpacity);

    QColor base;
    QColor clear;
    // The accent colour is blended with white by its own alpha. clear is transparent only in this
    // case, so erased areas show what lies behind the window; otherwise they are erased to the
    // base colour.
    if (SettingKeys::TransparentMainWindow.value().toBool() && QtWin::isCompositionEnabled()) {
        const QColor accent = QtWin::colorizatinColor();
        base = tools->ColorBlend(accent, Qt::white, accent.alphaF());
        clear = Qt::transparent;
    } else {
        base = palette().color(QPalette::Window);
        clear = base;
    }

    // Source mode replaces pixels instead of blending, so a panel first erases its area to the
    // clear colour; this happens only at full opacity.
    if (panel && myOpacity == 1.0) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(QRect(QPoint(1, 0), QPoint(w - 3, h - 2)), clear);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }

    // The roundness setting minus one, never negative; roundedRectPath then clamps it, so settings
    // 0 to 6 all give 5.
    const int radius = qMax(0, SettingKeys::TabRoundness.value().toInt() - 1);
    const QPainterPath outer = roundedRectPath(QRect(0, 0, w - 1, h - 1), radius);
    const QPainterPath inner = roundedRectPath(QRect(1, 1, w - 3, h - 3), radius);
    const double hue = base.hslHueF();
    const double saturation = base.hslSaturationF();
    const double lightness = base.lightnessF();
    // White text on a base with lightness up to 0.7, black above.
    QColor textColor = lightness <= 0.7 ? Qt::white : Qt::black;

    QLinearGradient gradient(0, 0, 0, h - 1);
    if (panel) {
        gradient.setColorAt(0, base);
        gradient.setColorAt(1, Hsl(hue, saturation + 0.1, lightness - 0.1));
    } else if (isDown()) {
        gradient.setColorAt(1, Qt::white);
        // A pressed button's top stop is lightened by 0.5, capped at 0.9, and its bottom stop is
        // white. For example, lightness 0.3 gives 0.8 at the top; the black text suits this
        // lighter fill.
        gradient.setColorAt(0, Hsl(hue, saturation + 0.15, Clamp(lightness + 0.5, 0.0, 0.9)));
        textColor = Qt::black;
    } else {
        gradient.setColorAt(0, Hsl(hue, saturation, lightness + 0.05));
        gradient.setColorAt(1, Hsl(hue, saturation, lightness + 0.02));
    }

    // A button made without a parent judges by its own window.
    const QWidget *owner = parentWidget() ? parentWidget() : this;
    // The fill is halved while the owning window is inactive; opacity is restored before the
    // outlines are drawn.
    if (!owner->window()->isActiveWindow())
        painter.setOpacity(myOpacity * 0.5);
    painter.setClipPath(inner);
    painter.fillRect(QRect(QPoint(1, 1), QPoint(w - 2, h - 1)), gradient);
    painter.setOpacity(myOpacity);
    painter.setClipping(false);

    QColor outline = tools->ColorOverlay(Qt::black, base);
    // A highly saturated outline lighter than 0.4 is darkened to lightness 0.4, keeping its hue,
    // saturation and alpha.
    if (outline.lightnessF() > 0.4 && outline.hslSaturationF() > 0.9)
        outline = QColor::fromHslF(outline.hslHueF(), outline.hslSaturationF(), 0.4, outline.alphaF());
    painter.setPen(QPen(outline, 1));
    painter.drawPath(outer);
    // A second, darker pass over the same path at half opacity deepens the edge; the inner path
    // then gets a soft-light highlight at 0.7.
    outline = tools->ColorOverlay(Qt::black, outline);
    painter.setPen(QPen(outline, 1));
    painter.setOpacity(myOpacity * 0.5);
    painter.drawPath(outer);
    painter.setOpacity(myOpacity * 0.7);
    painter.setPen(QPen(tools->ColorSoftLight(base, Qt::white), 1));
    painter.drawPath(inner);

    // A pressed button shifts its icon and text one pixel right and down.
    const int d = isDown() ? 1 : 0;
    painter.setOpacity(myOpacity);
    painter.setPen(textColor);
    if (!icon().isNull()) {
        const QList<QSize> sizes = icon().availableSizes(QIcon::Normal, QIcon::Off);
        // Uses the icon's first listed size, or iconSize() when the icon lists none.
        const QSize size = sizes.isEmpty() ? iconSize() : sizes.first();
        const QPixmap pixmap = icon().pixmap(size, QIcon::Normal, QIcon::Off);
        // The icon sits one pixel from the left, centred vertically; the text starts at x 21,
        // after it.
        painter.drawPixmap(1 + d, (h + 1 - pixmap.height()) / 2 + d - 1, pixmap);
        painter.drawText(
            QRect(QPoint(21 + d, d - 1), QPoint(w - 1 + d, h - 1 + d)), Qt::AlignLeft | Qt::AlignVCenter, text());
    } else {
        painter.drawText(QRect(QPoint(d, d - 1), QPoint(w - 1 + d, h - 1 + d)), Qt::AlignCenter, text());
    }

    // clearRect is erased last, replacing whatever was drawn there; below half opacity it is left
    // as painted.
    if (clearRect.isValid() && myOpacity >= 0.5) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(clearRect, clear);
    }
}
