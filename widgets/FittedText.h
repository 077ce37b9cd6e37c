#pragma once

#include <QString>

class QFontMetrics;

// What a cell or label shows of `text` in `width` pixels: all of it where it
// fits. Otherwise `kept`, a part of it that matters most (why a transfer
// failed, a figure), stays whole: what follows it is cut at its end and,
// where that is not enough, what comes before it is shortened in its
// middle, down to its first character. Narrower still, the kept part is
// shortened in its middle behind that character. Without such a part, the
// end is cut.
QString FittedText(const QString &text, const QString &kept, const QFontMetrics &metrics, int width);
