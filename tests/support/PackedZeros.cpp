/*
 * Streams zeros, one mebibyte per pass, through zlib's deflate into a single gzip stream and
 * finishes it on the last pass.
 */
#include "PackedZeros.h"

#include <zlib.h>

QByteArray PackedZeros(int megabytes)
{
    z_stream stream {};
    // 16 above the window size asks for a gzip header and trailer.
    if (deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return QByteArray();
    const QByteArray zeros(1024 * 1024, '\0');
    QByteArray packed;
    char out[65536];
    // With megabytes of 0 or less no pass runs and Z_FINISH is never given, so the result is
    // empty.
    for (int part = 0; part < megabytes; ++part) {
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
        stream.avail_in = uInt(zeros.size());
        const int flush = part + 1 == megabytes ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = reinterpret_cast<Bytef *>(out);
            stream.avail_out = sizeof out;
            deflate(&stream, flush);
            packed.append(out, int(sizeof out - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return packed;
}
