/*
 * Fills a buffer from Qt's global generator, keeping the low byte of each 32-bit draw.
 */
#include "RandomBytes.h"

#include <QRandomGenerator>

QByteArray RandomBytes(qint64 size)
{
    QByteArray bytes(int(size), Qt::Uninitialized);
    for (char &c : bytes)
        c = char(QRandomGenerator::global()->generate());
    return bytes;
}
