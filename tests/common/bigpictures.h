#pragma once

// Pictures whose decoded size is large while the file is small, built for the tests that prove decoding bounded:
// a PNG of zeros (highly compressible) and containers around it that claim a small size.

#include <QByteArray>
#include <QtEndian>

#include <sys/resource.h>
#include <zlib.h>

#include <vector>

namespace tivora::test {

inline void appendBigEndian32(QByteArray &bytes, quint32 value)
{
    char buffer[4];
    qToBigEndian(value, buffer);
    bytes.append(buffer, 4);
}

inline void appendLittleEndian(QByteArray &bytes, quint32 value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.append(char((value >> (8 * i)) & 0xff));
}

inline QByteArray pngChunk(const char *type, const QByteArray &data)
{
    QByteArray chunk;
    appendBigEndian32(chunk, quint32(data.size()));
    const QByteArray typed = QByteArray(type, 4) + data;
    chunk += typed;
    appendBigEndian32(chunk, quint32(crc32(0, reinterpret_cast<const Bytef *>(typed.constData()), uInt(typed.size()))));
    return chunk;
}

// A width x height PNG of transparent black (8-bit RGBA), compressed row by row: a few hundred kilobytes for a
// picture that decodes into gigabytes.
inline QByteArray zeroPng(int width, int height)
{
    QByteArray header;
    appendBigEndian32(header, quint32(width));
    appendBigEndian32(header, quint32(height));
    header.append("\x08\x06\x00\x00\x00", 5); // depth 8, RGBA, deflate, no filter method, no interlace

    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    std::vector<unsigned char> row(size_t(width) * 4 + 1, 0);
    std::vector<unsigned char> out(1 << 16);
    QByteArray compressed;
    for (int y = 0; y < height; ++y) {
        stream.next_in = row.data();
        stream.avail_in = uInt(row.size());
        do {
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            deflate(&stream, y == height - 1 ? Z_FINISH : Z_NO_FLUSH);
            compressed.append(reinterpret_cast<const char *>(out.data()), int(out.size() - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", compressed) +
           pngChunk("IEND", QByteArray());
}

// An icon file with one directory entry claiming 16 x 16 around the given PNG.
inline QByteArray iconAround(const QByteArray &png)
{
    QByteArray icon;
    appendLittleEndian(icon, 0, 2); // reserved
    appendLittleEndian(icon, 1, 2); // icon
    appendLittleEndian(icon, 1, 2); // one entry
    icon.append(char(16));          // width
    icon.append(char(16));          // height
    icon.append(char(0));           // colours
    icon.append(char(0));           // reserved
    appendLittleEndian(icon, 1, 2); // planes
    appendLittleEndian(icon, 32, 2);
    appendLittleEndian(icon, quint32(png.size()), 4);
    appendLittleEndian(icon, 22, 4); // offset of the image
    return icon + png;
}

// A GIF of frames frames on a width x height canvas, each frame a frameWidth x frameHeight block at (0, 0) (the
// whole canvas where they are 0) coded as one clear code: a few bytes a frame, whatever the canvas.
inline QByteArray animatedGif(int width, int height, int frames, int frameWidth = 0, int frameHeight = 0)
{
    QByteArray bytes("GIF89a");
    appendLittleEndian(bytes, quint32(width), 2);
    appendLittleEndian(bytes, quint32(height), 2);
    bytes.append("\x80\x00\x00", 3);   // a global table of two colours
    bytes.append(QByteArray(6, '\0')); // black, black
    if (frames > 1)
        bytes.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19); // loop for ever
    for (int i = 0; i < frames; ++i) {
        bytes.append("\x21\xF9\x04\x00\x0A\x00\x00\x00", 8); // 100 ms a frame
        bytes.append(char(0x2C));
        appendLittleEndian(bytes, 0, 4); // at (0, 0)
        appendLittleEndian(bytes, quint32(frameWidth > 0 ? frameWidth : width), 2);
        appendLittleEndian(bytes, quint32(frameHeight > 0 ? frameHeight : height), 2);
        bytes.append("\x00\x02\x01\x2C\x00", 5); // no local table; LZW: clear, end
    }
    bytes.append(char(0x3B));
    return bytes;
}

// A 16 x 16 drawing that embeds the given PNG.
inline QByteArray svgAround(const QByteArray &png)
{
    return QByteArray(
               "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
               "width=\"16\" height=\"16\"><image width=\"16\" height=\"16\" xlink:href=\"data:image/png;base64,") +
           png.toBase64() + QByteArray("\"/></svg>\n");
}

// The peak resident memory of the process so far, in bytes.
inline qint64 peakResidentBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

} // namespace tivora::test
