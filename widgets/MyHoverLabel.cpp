/*
 * Draws the label's text itself, at half opacity while the cursor is over it. Enter and leave flip
 * hovered and repaint, and a mouse release opens url.
 */
#include "widgets/MyHoverLabel.h"
#include "core/SettingKeys.h"

#include "core/Tools.h"
#include "widgets/QtWin.h"

#include <QDesktopServices>
#include <QPainter>
#include <QUrl>

MyHoverLabel::MyHoverLabel(const QString &text, QWidget *parent, const QString &url)
    : QLabel(text, parent)
    , url(url)
{
    setCursor(Qt::PointingHandCursor);
}

void MyHoverLabel::mouseReleaseEvent(QMouseEvent *)
{
    // Any button's release opens the address.
    QDesktopServices::openUrl(QUrl(url));
}

void MyHoverLabel::enterEvent(QEvent *event)
{
    hovered = true;
    update();
    QLabel::enterEvent(event);
}

void MyHoverLabel::leaveEvent(QEvent *event)
{
    hovered = false;
    update();
    QLabel::leaveEvent(event);
}

void MyHoverLabel::paintEvent(QPaintEvent *)
{
    Tools *tools = Tools::instance();
    QColor background;
    // The background is guessed as header buttons do: the accent colour blended with white when
    // the transparent window setting is on, else the palette's window colour.
    if (SettingKeys::TransparentMainWindow.value().toBool()) {
        const QColor accent = QtWin::colorizatinColor();
        background = tools->ColorBlend(accent, Qt::white, accent.alphaF());
    } else {
        background = palette().color(QPalette::Window);
    }

    QPainter painter(this);
    painter.setOpacity(hovered ? 0.5 : 1.0);
    // White text up to lightness 0.7, black above.
    painter.setPen(background.lightnessF() <= 0.7 ? Qt::white : Qt::black);
    painter.drawText(QRect(QPoint(1, 0), QPoint(width() - 1, height() - 1)), Qt::AlignLeft | Qt::AlignVCenter, text());
}
