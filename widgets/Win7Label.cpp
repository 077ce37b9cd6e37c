/*
 * Implements a label whose plain text can give way to shorter forms. FitTogether picks a form for
 * each label sharing a width and stores it in m_form. sizeHint reports that form's width, so the
 * layout gives each label that width. ShownText then picks the first form that fits the width
 * actually given. paintEvent draws it, and event compares it with the full text to offer the full
 * text as a tooltip.
 */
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
    // Geometry is asked again only when the forms change.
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

int Win7Label::FormWidth(int form) const
{
    const QString &text = form == 0 ? this->text() : m_shortForms.at(qMin(form, m_shortForms.size()) - 1);
    // The edges add the frame, contents margins and both margins, so the result is the label's
    // whole width for that form.
    const int edges = width() - contentsRect().width() + 2 * margin();
    return fontMetrics().horizontalAdvance(text) + edges;
}

void Win7Label::FitTogether(const QList<Win7Label *> &labels, int room)
{
    QVector<int> forms(labels.size(), 0);
    int need = 0;
    for (const Win7Label *label : labels)
        need += label->Shortenable() ? label->FormWidth(0) : label->QLabel::sizeHint().width();
    while (need > room) {
        // One label that closes the gap by itself, losing the least; else
        // the step that saves the most, so that few labels give way.
        int chosen = -1;
        int chosenSaving = 0;
        const int gap = need - room;
        for (int i = 0; i < labels.size(); ++i) {
            const Win7Label *label = labels.at(i);
            if (!label->Shortenable() || forms.at(i) >= label->m_shortForms.size())
                continue;
            const int saving = label->FormWidth(forms.at(i)) - label->FormWidth(forms.at(i) + 1);
            // Example: gap 10 and savings 4, 12, 30 give 12, the smallest that closes the gap
            // alone. With savings 4 and 7 only, 7 is taken and the loop runs again for the
            // remaining 3.
            const bool better = saving >= gap ? chosenSaving < gap || saving < chosenSaving
                                              : chosenSaving < gap && saving > chosenSaving;
            if (chosen < 0 || better) {
                chosen = i;
                chosenSaving = saving;
            }
        }
        // No label has a shorter form left; the excess is left to the layout.
        if (chosen < 0)
            break;
        need -= chosenSaving;
        ++forms[chosen];
    }
    for (int i = 0; i < labels.size(); ++i) {
        Win7Label *label = labels.at(i);
        // Labels that cannot shorten get -1, so sizeHint falls back to QLabel's.
        const int form = label->Shortenable() ? forms.at(i) : -1;
        if (label->m_form != form) {
            label->m_form = form;
            label->updateGeometry();
        }
    }
}

QSize Win7Label::sizeHint() const
{
    QSize size = QLabel::sizeHint();
    if (Shortenable() && m_form >= 0)
        size.setWidth(FormWidth(m_form));
    return size;
}

QSize Win7Label::minimumSizeHint() const
{
    QSize size = QLabel::minimumSizeHint();
    if (!Shortenable())
        return size;
    const QMargins margins = contentsMargins();
    const int least
        = fontMetrics().horizontalAdvance(m_shortForms.constLast()) + margins.left() + margins.right() + 2 * margin();
    // The minimum is the shortest form's width, but never more than QLabel's own minimum.
    size.setWidth(qMin(size.width(), least));
    return size;
}

QString Win7Label::ShownText() const
{
    if (!Shortenable())
        return text();
    const QFontMetrics metrics = fontMetrics();
    const int room = Room();
    // The text is tried first and then the forms in order. With a text 120 wide, forms 100, 70 and
    // 40 wide, and room 80, the form 70 wide shows.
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
