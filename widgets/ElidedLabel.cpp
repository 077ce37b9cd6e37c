/*
 * Shows one line of plain text, shortened in its middle when the label is too narrow. The whole
 * text and its measured width are kept apart from what QLabel shows, and Fit chooses between them
 * on each resize, new text, font or style.
 */
#include "ElidedLabel.h"

#include <QEvent>

namespace {
// The characters of a usual file name, which the label asks room for.
const int UsualLength = 30;
} // namespace

ElidedLabel::ElidedLabel(QWidget *parent)
    : QLabel(parent)
{
    // Shows names as they are, so that no markup in them is read as formatting.
    setTextFormat(Qt::PlainText);
}

void ElidedLabel::SetFullText(const QString &text)
{
    m_fullText = text;
    m_fullWidth = fontMetrics().horizontalAdvance(text);
    Fit();
    updateGeometry();
}

void ElidedLabel::Fit()
{
    // The room for text is the contents width less the label's margin on both sides.
    const int room = contentsRect().width() - 2 * margin();
    setText(m_fullWidth <= room ? m_fullText : fontMetrics().elidedText(m_fullText, Qt::ElideMiddle, room));
}

QSize ElidedLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    // With an average character of 7 pixels, this asks for 210 pixels of text; a shorter text asks
    // for only its own width.
    const int usual = fontMetrics().averageCharWidth() * UsualLength;
    return QSize(
        qMin(m_fullWidth, usual) + margins.left() + margins.right() + 2 * margin(), QLabel::sizeHint().height());
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    // At its smallest, the label needs room for just an ellipsis.
    return QSize(fontMetrics().horizontalAdvance(QChar(0x2026)) + margins.left() + margins.right() + 2 * margin(),
        QLabel::minimumSizeHint().height());
}

void ElidedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // The cached width only holds for the font it was measured in.
        m_fullWidth = fontMetrics().horizontalAdvance(m_fullText);
        Fit();
        updateGeometry();
    }
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    Fit();
}
