#include "Win7Label.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QTextDocument>
#include <QToolTip>

Win7Label::Win7Label(const QString &text, QWidget *parent, bool glow)
    : QLabel(text, parent)
    , m_glow(glow)
{ }

void Win7Label::setMayShorten(bool on)
{
    m_mayShorten = on;
    updateGeometry();
}

QSize Win7Label::minimumSizeHint() const
{
    const QSize whole = QLabel::minimumSizeHint();
    if (!m_mayShorten || !PlainText())
        return whole;
    // The first letter and the ellipsis: enough to tell which text it is.
    const int first = fontMetrics().horizontalAdvance(text().left(1) + QChar(0x2026));
    return QSize(qMin(whole.width(), first + width() - TextRect().width()), whole.height());
}

bool Win7Label::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && Shortened()) {
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), text(), this);
        return true;
    }
    return QLabel::event(event);
}

void Win7Label::paintEvent(QPaintEvent *event)
{
    if (!Shortened()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = TextRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
        isEnabled(), shown, foregroundRole());
}

bool Win7Label::PlainText() const
{
    return textFormat() == Qt::PlainText || (textFormat() == Qt::AutoText && !Qt::mightBeRichText(text()));
}

QRect Win7Label::TextRect() const
{
    return contentsRect().adjusted(margin(), margin(), -margin(), -margin());
}

bool Win7Label::Shortened() const
{
    return m_mayShorten && PlainText() && fontMetrics().horizontalAdvance(text()) > TextRect().width();
}
