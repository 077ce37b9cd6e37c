#include "ElidedLabel.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

namespace {
// The characters of a usual file name, which the label asks room for.
const int UsualLength = 30;
} // namespace

ElidedLabel::ElidedLabel(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

int ElidedLabel::Room() const
{
    return contentsRect().width() - 2 * margin();
}

QSize ElidedLabel::sizeHint() const
{
    QSize size = QLabel::sizeHint();
    const QMargins margins = contentsMargins();
    const int usual = fontMetrics().averageCharWidth() * UsualLength + margins.left() + margins.right() + 2 * margin();
    size.setWidth(qMin(size.width(), usual));
    return size;
}

QSize ElidedLabel::minimumSizeHint() const
{
    QSize size = QLabel::minimumSizeHint();
    const QMargins margins = contentsMargins();
    size.setWidth(qMin(size.width(),
        fontMetrics().horizontalAdvance(QChar(0x2026)) + margins.left() + margins.right() + 2 * margin()));
    return size;
}

QString ElidedLabel::ShownText() const
{
    const int room = Room();
    if (room != m_shownRoom || text() != m_shownFor) {
        m_shownFor = text();
        m_shownRoom = room;
        m_shown = fontMetrics().elidedText(m_shownFor, Qt::ElideMiddle, room);
    }
    return m_shown;
}

void ElidedLabel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_shownRoom = -1;
    QLabel::changeEvent(event);
}

void ElidedLabel::paintEvent(QPaintEvent *event)
{
    const QString shown = ShownText();
    if (shown == text()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, room, QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
        isEnabled(), shown, foregroundRole());
}
