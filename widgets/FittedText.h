#pragma once

#include <QString>

class QFontMetrics;

// The parts of a text that FittedText treats apart, each empty where the
// text has none.
struct TextParts
{
    // A part that matters most (why a transfer failed, a figure): it stays
    // whole.
    QString kept;
    // A part after `kept` that gives way first, in its middle (a folder).
    QString shortenFirst;
    // What the text begins with, where a countdown follows: the last word
    // of that, its time, stays whole too.
    QString keptAfter;
};

// What a cell or label shows of `text` in `width` pixels: all of it where it
// fits. Otherwise `parts.kept` and the countdown's time stay whole, and the
// rest gives way in this order: `parts.shortenFirst` in its middle, what lies
// between the kept part and the countdown, cut at its end, what comes before
// the kept part, in its middle, down to its first character, and the
// countdown's words, cut at their end. Narrower still, the kept part is
// shortened in its middle behind that character, and then the end is cut.
// Without a kept part, the end is cut.
QString FittedText(const QString &text, const TextParts &parts, const QFontMetrics &metrics, int width);
