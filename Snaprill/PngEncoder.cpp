#include "Snaprill/PngEncoder.h"

#include <QThread>
#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>
#include <zlib.h>

namespace Snaprill::PngEncoder {

namespace {

constexpr int kLevel = 1;
constexpr std::size_t kWindow = 32768;
constexpr std::size_t kPiece = 64 * 1024;

void put32(QByteArray& out, quint32 value)
{
    const char bytes[4] = { char(value >> 24), char(value >> 16), char(value >> 8), char(value) };
    out.append(bytes, 4);
}

void chunk(QByteArray& out, const char* type, const QByteArray& data)
{
    put32(out, quint32(data.size()));
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data);
    put32(out,
        quint32(crc32(0, reinterpret_cast<const Bytef*>(out.constData() + start), uInt(out.size() - start))));
}

// One row's bytes as PNG stores them: RGB or RGBA in that order.
void rawRow(const QImage& image, int y, bool alpha, unsigned char* out)
{
    const int width = image.width();
    if (alpha) {
        std::memcpy(out, image.constScanLine(y), std::size_t(width) * 4);
        return;
    }
    const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < width; ++x) {
        out[3 * x] = uchar(qRed(pixels[x]));
        out[3 * x + 1] = uchar(qGreen(pixels[x]));
        out[3 * x + 2] = uchar(qBlue(pixels[x]));
    }
}

// Filters rows [first, last) into `out`: each row gets the filter (none, sub or up) whose output
// has the smallest sum of magnitudes, the usual guess for what deflate packs best.
void filterRows(const QImage& image, bool alpha, int first, int last, unsigned char* out)
{
    const int bpp = alpha ? 4 : 3;
    const std::size_t length = std::size_t(image.width()) * bpp;
    std::vector<unsigned char> previous(length, 0), current(length), sub(length), up(length);
    if (first > 0)
        rawRow(image, first - 1, alpha, previous.data());
    for (int y = first; y < last; ++y) {
        rawRow(image, y, alpha, current.data());
        long none = 0, left = 0, above = 0;
        for (std::size_t i = 0; i < length; ++i) {
            sub[i] = uchar(current[i] - (i >= std::size_t(bpp) ? current[i - bpp] : 0));
            up[i] = uchar(current[i] - previous[i]);
            none += std::abs(int(static_cast<signed char>(current[i])));
            left += std::abs(int(static_cast<signed char>(sub[i])));
            above += std::abs(int(static_cast<signed char>(up[i])));
        }
        unsigned char* row = out + std::size_t(y - first) * (length + 1);
        if (left <= none && left <= above) {
            row[0] = 1;
            std::memcpy(row + 1, sub.data(), length);
        } else if (above < none) {
            row[0] = 2;
            std::memcpy(row + 1, up.data(), length);
        } else {
            row[0] = 0;
            std::memcpy(row + 1, current.data(), length);
        }
        std::swap(previous, current);
    }
}

struct Strip {
    int first = 0;
    int last = 0;
    QByteArray deflated;
    uLong adler = 0;
    uLong crc = 0;
    std::size_t length = 0;
    bool ok = false;
};

// Whether deflate would shrink a piece of filtered rows worth its time: smooth or flat content
// filters to mostly small values; noise and dense photos do not, and those are stored instead.
bool worthCompressing(const unsigned char* data, std::size_t length)
{
    std::size_t small = 0;
    for (std::size_t i = 0; i < length; ++i)
        small += std::abs(int(static_cast<signed char>(data[i]))) < 8;
    return small * 4 > length;
}

// Deflates one strip of the filtered rows as a piece of one zlib stream: byte-aligned at its end
// (a sync flush), the last one finishing the stream. The strip goes in pieces, each compressed or
// stored as it is worth.
void deflateStrip(const unsigned char* filtered, std::size_t offset, Strip& strip, bool last)
{
    z_stream stream {};
    int level = worthCompressing(filtered + offset, std::min(kPiece, strip.length)) ? kLevel : 0;
    if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return;
    if (offset > 0) {
        const std::size_t primed = std::min(kWindow, offset);
        deflateSetDictionary(&stream, filtered + offset - primed, uInt(primed));
    }
    // Room for the whole strip even when nothing shrinks, with the stored blocks' headers.
    strip.deflated.resize(qsizetype(deflateBound(&stream, uLong(strip.length)) + strip.length / 1000 + 1024));
    stream.next_out = reinterpret_cast<Bytef*>(strip.deflated.data());
    stream.avail_out = uInt(strip.deflated.size());
    const unsigned char* input = filtered + offset;
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < strip.length) {
        const std::size_t piece = std::min(kPiece, strip.length - done);
        const int wanted = worthCompressing(input + done, piece) ? kLevel : 0;
        if (wanted != level) {
            ok = deflateParams(&stream, wanted, Z_DEFAULT_STRATEGY) == Z_OK;
            level = wanted;
        }
        const bool final = done + piece == strip.length;
        stream.next_in = const_cast<Bytef*>(input + done);
        stream.avail_in = uInt(piece);
        const int status = deflate(&stream, final ? (last ? Z_FINISH : Z_SYNC_FLUSH) : Z_NO_FLUSH);
        ok = ok && stream.avail_in == 0
            && (final && last ? status == Z_STREAM_END : status == Z_OK || status == Z_BUF_ERROR);
        done += piece;
    }
    strip.ok = ok;
    strip.deflated.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    strip.adler = adler32(1, filtered + offset, uInt(strip.length));
    strip.crc
        = crc32(0, reinterpret_cast<const Bytef*>(strip.deflated.constData()), uInt(strip.deflated.size()));
}

template <typename Work> void inParallel(int count, const Work& work)
{
    std::vector<std::thread> threads;
    for (int i = 1; i < count; ++i)
        threads.emplace_back(work, i);
    work(0);
    for (std::thread& thread : threads)
        thread.join();
}

} // namespace

QByteArray encode(const QImage& source, int threads)
{
    if (source.isNull())
        return {};
    const bool alpha = source.hasAlphaChannel();
    // PNG keeps colours unpremultiplied, in byte order R, G, B (, A).
    const QImage image = alpha                    ? source.convertToFormat(QImage::Format_RGBA8888)
        : source.format() == QImage::Format_RGB32 ? source
                                                  : source.convertToFormat(QImage::Format_RGB32);
    const int width = image.width();
    const int height = image.height();
    const std::size_t rowLength = 1 + std::size_t(width) * (alpha ? 4 : 3);
    if (threads <= 0)
        threads = std::clamp(QThread::idealThreadCount(), 1, 8);
    const int count = std::clamp(threads, 1, height);

    std::vector<Strip> strips(count);
    for (int i = 0; i < count; ++i) {
        strips[i].first = int(qint64(height) * i / count);
        strips[i].last = int(qint64(height) * (i + 1) / count);
        strips[i].length = std::size_t(strips[i].last - strips[i].first) * rowLength;
    }
    std::vector<unsigned char> filtered(rowLength * std::size_t(height));
    // All rows are filtered before any strip is deflated: each strip is primed with the end of
    // the one before it.
    inParallel(count, [&](int i) {
        filterRows(
            image, alpha, strips[i].first, strips[i].last, filtered.data() + strips[i].first * rowLength);
    });
    inParallel(count, [&](int i) {
        deflateStrip(filtered.data(), strips[i].first * rowLength, strips[i], i == count - 1);
    });

    // One zlib stream: its header, the strips, the Adler-32 of all the filtered rows.
    const char header[2] = { 0x78, 0x01 };
    uLong adler = strips[0].adler;
    uLong crc = crc32(
        crc32(0, reinterpret_cast<const Bytef*>("IDAT"), 4), reinterpret_cast<const Bytef*>(header), 2);
    qsizetype size = 2 + 4;
    for (int i = 0; i < count; ++i) {
        if (!strips[i].ok)
            return {};
        if (i > 0)
            adler = adler32_combine(adler, strips[i].adler, z_off_t(strips[i].length));
        crc = crc32_combine(crc, strips[i].crc, z_off_t(strips[i].deflated.size()));
        size += strips[i].deflated.size();
    }
    const char trailer[4] = { char(adler >> 24), char(adler >> 16), char(adler >> 8), char(adler) };
    crc = crc32(crc, reinterpret_cast<const Bytef*>(trailer), 4);

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr;
    put32(ihdr, quint32(width));
    put32(ihdr, quint32(height));
    ihdr.append(char(8)); // bits per channel
    ihdr.append(char(alpha ? 6 : 2)); // RGBA or RGB
    ihdr.append(3, char(0)); // deflate, adaptive filters, not interlaced
    chunk(png, "IHDR", ihdr);
    png.reserve(png.size() + size + 12 + 12);
    put32(png, quint32(size));
    png.append("IDAT", 4);
    png.append(header, 2);
    for (const Strip& strip : strips)
        png.append(strip.deflated);
    png.append(trailer, 4);
    put32(png, quint32(crc));
    chunk(png, "IEND", QByteArray());
    return png;
}

} // namespace Snaprill::PngEncoder
