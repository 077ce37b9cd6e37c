#pragma once

#include <QByteArray>

// `megabytes` of zeros packed with gzip into about a thousandth of that, as a
// web server sends a page with "Content-Encoding: gzip". Empty when zlib
// refuses.
QByteArray PackedZeros(int megabytes);
