/*
 * Writes a PNG and a GIF by hand from pixels computed here. StillBanner draws RGB rows, each led
 * by a filter byte, deflates them with qCompress and wraps header, data and end in PNG chunks,
 * each closed by a CRC-32. AnimatedBanner writes a GIF89a with an eight-colour global palette and
 * a looping extension, then for each frame a delay, an image descriptor and LZW data from
 * LzwLiterals.
 */
#include "StandinAdPictures.h"

#include <QtEndian>

namespace {
quint32 Crc32(const QByteArray &bytes)
{
    // Table for the reflected CRC-32 polynomial that PNG uses, built on the first call.
    static quint32 table[256];
    static bool ready = false;
    if (!ready) {
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        ready = true;
    }
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

QByteArray BigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray LittleEndian16(int value)
{
    // GIF stores its 16-bit numbers low byte first: 300 gives 0x2C, 0x01.
    return QByteArray(1, char(value & 0xFF)) + char((value >> 8) & 0xFF);
}

QByteArray PngChunk(const char *type, const QByteArray &data)
{
    const QByteArray body = QByteArray(type) + data;
    // The length counts the data only, while the CRC covers type and data; IEND has length 0 and a
    // CRC of "IEND" alone.
    return BigEndian32(quint32(data.size())) + body + BigEndian32(Crc32(body));
}

// The palette of the animated banner: teal shades, then light ones.
const quint8 Palette[8][3] = {
    { 0x01, 0x83, 0x83 },
    { 0x02, 0x6b, 0x6b },
    { 0x20, 0x9d, 0x9d },
    { 0x3f, 0xb5, 0xb5 },
    { 0xe8, 0xf6, 0xf6 },
    { 0xff, 0xff, 0xff },
    { 0xff, 0xc8, 0x3d },
    { 0x10, 0x40, 0x40 },
};

// LZW data of 3-bit pixels with literal codes only: a clear code every few
// pixels keeps every code 4 bits wide, which any GIF reader takes.
QByteArray LzwLiterals(const QByteArray &pixels)
{
    // With a minimum code size of 3, codes 0 to 7 are pixels, 8 clears the table and 9 ends the
    // data.
    const int clear = 8;
    const int end = 9;
    QByteArray packed;
    quint32 buffer = 0;
    int bits = 0;
    const auto put = [&](int code) {
        // Codes are packed least significant bit first, as GIF requires.
        buffer |= quint32(code) << bits;
        bits += 4;
        while (bits >= 8) {
            packed.append(char(buffer & 0xFF));
            buffer >>= 8;
            bits -= 8;
        }
    };
    for (int i = 0; i < pixels.size(); ++i) {
        // Four literals after a clear add at most three table entries (10 to 12), so the next code
        // never needs 5 bits.
        if (i % 4 == 0)
            put(clear);
        put(quint8(pixels.at(i)));
    }
    put(end);
    // An odd number of codes leaves half a byte, flushed with its top bits zero.
    if (bits > 0)
        packed.append(char(buffer & 0xFF));
    QByteArray blocks;
    // Sub-blocks of at most 255 bytes, each led by its size byte; the zero size byte appended at
    // the end closes the data.
    for (int at = 0; at < packed.size(); at += 255) {
        const QByteArray block = packed.mid(at, 255);
        blocks.append(char(block.size())).append(block);
    }
    return blocks.append('\0');
}
} // namespace

QByteArray StandinAdPictures::StillBanner(int width, int height)
{
    QByteArray raw;
    // Each row is one filter byte plus three bytes per pixel.
    raw.reserve((width * 3 + 1) * height);
    // The mark's centre sits half the height plus 10 from the right edge, its radius a third of
    // the height: 468x60 puts it at (428, 30) with radius 20.
    const int cx = width - height / 2 - 10;
    const int cy = height / 2;
    const int radius = height / 3;
    for (int y = 0; y < height; ++y) {
        raw.append('\0'); // no filter
        for (int x = 0; x < width; ++x) {
            // Diagonal stripes 12 pixels wide alternate; stripe pixels get 18 more green and blue,
            // clamped at 255.
            const bool stripe = ((x + y) / 12) % 2 == 0;
            // The shade runs from 0x83 at the left towards 0xC3 at the right; qMax keeps width 0
            // from dividing by zero.
            const int shade = 0x83 + (x * 0x40) / qMax(1, width);
            int r = 0x01, g = qMin(255, shade), b = qMin(255, shade);
            if (stripe) {
                g = qMin(255, g + 18);
                b = qMin(255, b + 18);
            }
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius) {
                r = 0xff;
                g = 0xc8;
                b = 0x3d;
            }
            raw.append(char(r)).append(char(g)).append(char(b));
        }
    }
    QByteArray header = BigEndian32(quint32(width)) + BigEndian32(quint32(height));
    // Bit depth 8, colour type 2, default compression and filter method, no interlace.
    header.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0)); // 8-bit RGB
    // qCompress puts the plain length before the zlib stream.
    const QByteArray zlib = qCompress(raw, 9).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", header) + PngChunk("IDAT", zlib)
        + PngChunk("IEND", QByteArray());
}

QByteArray StandinAdPictures::AnimatedBanner(int width, int height, int frames)
{
    QByteArray gif("GIF89a");
    gif += LittleEndian16(width) + LittleEndian16(height);
    // The two zeros are the background colour index and the aspect ratio.
    gif.append(char(0xF2)).append('\0').append('\0'); // global palette of 8, 3 bits per colour
    for (const auto &colour : Palette)
        gif.append(char(colour[0])).append(char(colour[1])).append(char(colour[2]));
    // Loops for ever.
    gif += QByteArray("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);

    const int bar = qMax(4, width / 6);
    for (int frame = 0; frame < frames; ++frame) {
        // Graphic control extension: disposal method 1 (leave the frame in place), a delay of 10
        // hundredths of a second, no transparent colour.
        gif += QByteArray("\x21\xF9\x04\x04", 4) + LittleEndian16(10) + QByteArray("\x00\x00", 2);
        // Image descriptor: a full-size frame at 0,0 with no local palette.
        gif += QByteArray("\x2C", 1) + LittleEndian16(0) + LittleEndian16(0) + LittleEndian16(width)
            + LittleEndian16(height) + QByteArray(1, '\0');
        // The bar starts one bar width left of the picture and moves right: width 468, bar 78, 10
        // frames puts frame 0 at -78 and frame 5 at 195.
        const int left = (width + bar) * frame / qMax(1, frames) - bar;
        QByteArray pixels;
        pixels.reserve(width * height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                char index = char(((x / 10 + y / 10) % 2 == 0) ? 0 : 2);
                // Border rows win over the bar, the bar over the mark, and all over the checkered
                // background.
                if (y < 4 || y >= height - 4)
                    index = 7;
                else if (x >= left && x < left + bar)
                    index = char((x - left) * 2 < bar ? 4 : 5);
                else if (x >= width - 30 && x < width - 10 && y >= height / 2 - 10 && y < height / 2 + 10)
                    index = 6;
                pixels.append(index);
            }
        }
        gif.append(char(3)); // LZW minimum code size
        gif += LzwLiterals(pixels);
    }
    // ';' is the GIF trailer.
    return gif.append(';');
}
