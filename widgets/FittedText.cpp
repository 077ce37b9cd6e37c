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
    if (at > 0) {
        const QString before
            = metrics.elidedText(text.left(at), Qt::ElideMiddle, room - metrics.horizontalAdvance(kept));
        if (before.startsWith(text.at(0)))
            return before + kept + after;
    }
    // Too narrow for the kept part behind what its middle leaves of what
    // comes first: that gives way first, down to its first character, and
    // the kept part takes the rest, shortened in its middle only where even
    // that is too little.
    const QString head = at == 0 ? QString() : at == 1 ? text.left(1) : text.left(1) + QChar(0x2026);
    return head + metrics.elidedText(kept, Qt::ElideMiddle, room - metrics.horizontalAdvance(head)) + after;
}
