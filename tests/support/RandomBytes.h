#pragma once

#include <QByteArray>

// `size` bytes of random content: a file no pattern in a transfer can fake.
QByteArray RandomBytes(qint64 size);
