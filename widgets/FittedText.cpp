/*
 * Shortens a status text to a pixel width part by part, following the order of TextParts. Each
 * step changes one piece and returns as soon as the joined pieces fit; the last step cuts the end
 * of everything.
 */
#include "FittedText.h"

#include <QFontMetricsF>

#include <cmath>

QString FittedText(const QString &text, const TextParts &parts, const QFontMetrics &metrics, int width)
{
    // The style cuts a text whose exact width is a fraction of a pixel more
    // than it has.
    const QFontMetricsF exact(metrics);
    const auto widthOf = [&exact](const QString &part) { return int(std::ceil(exact.horizontalAdvance(part))); };
    if (widthOf(text) <= width)
        return text;
    const int at = parts.kept.isEmpty() ? -1 : text.indexOf(parts.kept);
    const int keptEnd = at + parts.kept.size();
    // The tail is kept only where the text begins with `keptAfter`, that prefix contains the whole
    // kept part, and some text follows it.
    const bool tailKept = !parts.keptAfter.isEmpty() && text.startsWith(parts.keptAfter)
        && parts.keptAfter.size() >= keptEnd && text.size() > parts.keptAfter.size();
    // A kept part that is absent or not found in the text leaves only the end to cut.
    if (at < 0)
        return metrics.elidedText(text, Qt::ElideRight, width);
    const QString ellipsis(QChar(0x2026));
    const int tailAt = tailKept ? parts.keptAfter.size() : text.size();
    // The countdown's words, and its time from the space before it.
    const int timeAt = qMax(tailAt, text.lastIndexOf(QLatin1Char(' ')));
    QString words = text.mid(tailAt, timeAt - tailAt);
    const QString time = text.mid(timeAt);
    QString before = text.left(at);
    QString kept = parts.kept;
    QString between = text.mid(keptEnd, tailAt - keptEnd);
    const auto shown = [&] { return before + kept + between + words + time; };
    const auto fits = [&] { return widthOf(shown()) <= width; };
    // This is the width a part may take: its own width plus what the rest of the text leaves. With
    // a width of 200, a shown width of 260 and a part of 100, the part gets 40.
    const auto roomFor
        = [&](const QString &part) { return width - widthOf(shown()) + metrics.horizontalAdvance(part); };

    const int folder = parts.shortenFirst.isEmpty() ? -1 : between.indexOf(parts.shortenFirst);
    if (folder >= 0) {
        const QString shortened = metrics.elidedText(parts.shortenFirst, Qt::ElideMiddle,
            qMax(roomFor(parts.shortenFirst), metrics.horizontalAdvance(ellipsis)));
        // elidedText returns an empty string when even an ellipsis does not fit; an ellipsis then
        // takes its place.
        between.replace(folder, parts.shortenFirst.size(), shortened.isEmpty() ? ellipsis : shortened);
        if (fits())
            return shown();
    }
    if (!between.isEmpty()) {
        const QString cut = metrics.elidedText(between, Qt::ElideRight, roomFor(between));
        between = cut.isEmpty() ? ellipsis : cut;
        if (fits())
            return shown();
    }
    if (!before.isEmpty()) {
        // What happened gives way down to its first character.
        const QString middle = metrics.elidedText(before, Qt::ElideMiddle, roomFor(before));
        // A middle cut that lost the first character gives way to that character and an ellipsis.
        before = middle.startsWith(before.at(0)) ? middle : before.size() == 1 ? before : before.left(1) + ellipsis;
        if (fits())
            return shown();
    }
    if (!words.isEmpty()) {
        const QString cut = metrics.elidedText(words, Qt::ElideRight, roomFor(words));
        // Words that would shrink to a bare ellipsis are dropped where the text before already
        // ends in one, so that two ellipses never stand together.
        words = cut.trimmed() != ellipsis && !cut.isEmpty() ? cut
            : (before + kept + between).endsWith(ellipsis)  ? QString()
                                                            : ellipsis;
        if (fits())
            return shown();
    }
    kept = metrics.elidedText(kept, Qt::ElideMiddle, roomFor(kept));
    if (!kept.isEmpty() && fits())
        return shown();
    // Too narrow even for what follows: its end is cut too.
    if (kept.isEmpty())
        kept = parts.kept.left(1) + ellipsis;
    // Whatever is left of all the pieces is cut at its end to fit.
    return metrics.elidedText(shown(), Qt::ElideRight, width);
}
