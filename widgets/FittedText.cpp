#include "FittedText.h"

#include <QFontMetrics>

QString FittedText(const QString &text, const QString &kept, const QFontMetrics &metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const QString cut = metrics.elidedText(text, Qt::ElideRight, width);
    const int at = kept.isEmpty() ? -1 : text.indexOf(kept);
    const int keptEnd = at + kept.size();
    if (at < 0 || cut.startsWith(text.leftRef(keptEnd)))
        return cut;
    const QString after = keptEnd < text.size() ? QString(QChar(0x2026)) : QString();
    const int room = width - metrics.horizontalAdvance(after);
    const QString before = metrics.elidedText(text.left(at), Qt::ElideMiddle, room - metrics.horizontalAdvance(kept));
    if (at == 0 || before.startsWith(text.at(0)))
        return before + kept + after;
    // Too narrow for the kept part behind even the start of what comes
    // first: that takes a quarter of the room, the kept part the rest, each
    // shortened in its middle.
    const QString head = metrics.elidedText(text.left(at), Qt::ElideMiddle, room / 4);
    return head + metrics.elidedText(kept, Qt::ElideMiddle, room - metrics.horizontalAdvance(head)) + after;
}
