#include "Win7Label.h"

#include "widgets/FittedText.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QTextDocument>
#include <QToolTip>

namespace {
// A text gives way down to the room of about so many of its characters; a
// shorter one keeps all the room it needs.
constexpr int KeptCharacters = 12;
const QString FigureSeparator = QStringLiteral(": ");
} // namespace

Win7Label::Win7Label(const QString &text, QWidget *parent, bool glow)
    : QLabel(text, parent)
    , m_glow(glow)
{ }

void Win7Label::setMayShorten(bool on)
{
    m_mayShorten = on;
    updateGeometry();
}

bool Win7Label::Shortenable() const
{
    return m_mayShorten && !wordWrap()
        && (textFormat() == Qt::PlainText || (textFormat() == Qt::AutoText && !Qt::mightBeRichText(text())));
}

QString Win7Label::Figure() const
{
    const int at = text().indexOf(FigureSeparator);
    return at < 0 ? QString() : text().mid(at + FigureSeparator.size());
}

QSize Win7Label::minimumSizeHint() const
{
    QSize size = QLabel::minimumSizeHint();
    if (!Shortenable() || text().size() <= KeptCharacters)
        return size;
    const QMargins margins = contentsMargins();
    const int least = fontMetrics().horizontalAdvance(text().left(KeptCharacters)) + margins.left() + margins.right()
        + 2 * margin();
    size.setWidth(qMin(size.width(), least));
    return size;
}

QString Win7Label::ShownText() const
{
    if (!Shortenable())
        return text();
    const int room = contentsRect().width() - 2 * margin();
    const QString figure = Figure();
    if (figure.isEmpty())
        return fontMetrics().elidedText(text(), Qt::ElideMiddle, room);
    return FittedText(text(), figure, fontMetrics(), room);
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
