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

void Win7Label::SetText(const QString &text, const QStringList &shortForms)
{
    if (shortForms != m_shortForms) {
        m_shortForms = shortForms;
        updateGeometry();
    }
    setText(text);
}

bool Win7Label::Shortenable() const
{
    return !m_shortForms.isEmpty() && !wordWrap()
        && (textFormat() == Qt::PlainText || (textFormat() == Qt::AutoText && !Qt::mightBeRichText(text())));
}

int Win7Label::Room() const
{
    return contentsRect().width() - 2 * margin();
}

QSize Win7Label::minimumSizeHint() const
{
    QSize size = QLabel::minimumSizeHint();
    if (!Shortenable())
        return size;
    const QMargins margins = contentsMargins();
    const int least
        = fontMetrics().horizontalAdvance(m_shortForms.constLast()) + margins.left() + margins.right() + 2 * margin();
    size.setWidth(qMin(size.width(), least));
    return size;
}

QString Win7Label::ShownText() const
{
    if (!Shortenable())
        return text();
    const QFontMetrics metrics = fontMetrics();
    const int room = Room();
    if (metrics.horizontalAdvance(text()) <= room)
        return text();
    for (const QString &form : m_shortForms) {
        if (metrics.horizontalAdvance(form) <= room)
            return form;
    }
    // Only where the layout gives less than the least asked for.
    return metrics.elidedText(m_shortForms.constLast(), Qt::ElideRight, room);
}

bool Win7Label::event(QEvent *event)
{
    // A shortened text without a tooltip of its own shows all of itself.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && ShownText() != text()) {
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), text(), this);
        return true;
    }
    return QLabel::event(event);
}

void Win7Label::paintEvent(QPaintEvent *event)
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
