/*
 * Turns a QImage into a PNG byte stream, compressing on several threads while the calling thread
 * does the writing. StreamPng settles the pixel layout, sends the signature and header chunks and
 * cuts the rows into bands. Workers take band numbers from an atomic counter, then pack, filter
 * and deflate those rows into the band's own buffer. The caller waits for the bands in order,
 * joins their checksums and passes each one to the sink as an IDAT chunk. The sink therefore runs
 * only on the caller's thread, and a shared flag stops the workers once it refuses data or a band
 * fails.
 */
#include "formats/dib/PngWriter.h"

#include "toolkit/core/Log.h"

#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>
#include <zlib.h>

namespace snap {

namespace {

// The values are the filter bytes of the PNG format and also the indices into FilterRow's sums, so
// they must stay 0 to 4.
enum : uchar { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

// The defaults describe opaque RGB, so LayoutFor can return early for it without setting anything.
struct TLayout {
    QImage image;
    uchar colourType = 2; // 2 RGB, 3 palette, 6 RGBA
    int bpp = 3;          // bytes per pixel in the file
};

TLayout LayoutFor(const QImage& source)
{
    TLayout l;
    switch (source.format()) {
    case QImage::Format_Indexed8:
        l.image = source;
        l.colourType = 3;
        l.bpp = 1;
        return l;
    case QImage::Format_RGB32:
        l.image = source;
        return l;
    case QImage::Format_ARGB32:
        l.image = source;
        break;
    default:
        // Any other format becomes one of the two 32-bit ones, since PackRow reads every
        // non-palette row as QRgb.
        l.image = source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                  : QImage::Format_RGB32);
        if (l.image.format() == QImage::Format_RGB32)
            return l;
    }
    // ARGB32: RGBA only where some pixel is not opaque.
    for (int y = 0; y < l.image.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(l.image.constScanLine(y));
        for (int x = 0; x < l.image.width(); ++x)
            if (qAlpha(p[x]) != 255) {
                // One pixel that is not opaque settles it, so the scan stops here; a fully opaque
                // picture is read to the end and keeps three bytes a pixel.
                l.colourType = 6;
                l.bpp = 4;
                return l;
            }
    }
    return l;
}

// One row in the file's byte order.
void PackRow(const TLayout& l, int y, uchar* out)
{
    const int w = l.image.width();
    const uchar* in = l.image.constScanLine(y);
    if (l.bpp == 1) {
        // Copies the width, not bytesPerLine: QImage pads its scan lines to four bytes, and the
        // padding must not reach the file.
        std::memcpy(out, in, size_t(w));
        return;
    }
    // Shifting the QRgb value instead of copying its bytes gives the same order on any byte order
    // of the machine: 0x80112233 becomes 11 22 33, followed by 80 when alpha is kept.
    const auto* p = reinterpret_cast<const QRgb*>(in);
    if (l.bpp == 3) {
        for (int x = 0; x < w; ++x) {
            const QRgb c = p[x];
            out[0] = uchar(c >> 16);
            out[1] = uchar(c >> 8);
            out[2] = uchar(c);
            out += 3;
        }
    } else {
        for (int x = 0; x < w; ++x) {
            const QRgb c = p[x];
            out[0] = uchar(c >> 16);
            out[1] = uchar(c >> 8);
            out[2] = uchar(c);
            out[3] = uchar(c >> 24);
            out += 4;
        }
    }
}

// Picks whichever neighbour (a left, b above, c above left) is nearest to a + b - c. For 10, 20,
// 15 the estimate is 15, the distances are 5, 5, 0, and c is returned. Ties must go to a, then b,
// because the decoder repeats the same choice.
inline uchar Paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return uchar(a);
    return pb <= pc ? uchar(b) : uchar(c);
}

// The magnitude of v read as a signed byte: 255 stands for -1 and costs 1, 128 costs 128.
inline unsigned Cost(uchar v)
{
    return v < 128 ? v : 256u - v;
}

// Filters cur against prev (the row above, zeros for the first) into out: the filter type
// byte, then the row. True-colour rows take the filter whose output has the smallest sum of
// magnitudes (as signed bytes), the usual predictor of what deflate packs best; palette rows
// are left unfiltered, as differences of indices mean nothing.
void FilterRow(const uchar* cur, const uchar* prev, qsizetype n, int bpp, uchar* out)
{
    if (bpp == 1) {
        out[0] = kNone;
        std::memcpy(out + 1, cur, size_t(n));
        return;
    }
    unsigned sums[5] = {};
    for (qsizetype i = 0; i < n; ++i) {
        const int x = cur[i];
        // The left neighbour is the same channel one pixel back, hence bpp bytes; the first pixel
        // has none and counts it as 0.
        const int a = i >= bpp ? cur[i - bpp] : 0;
        const int b = prev[i];
        const int c = i >= bpp ? prev[i - bpp] : 0;
        sums[kNone] += Cost(uchar(x));
        sums[kSub] += Cost(uchar(x - a));
        sums[kUp] += Cost(uchar(x - b));
        sums[kAverage] += Cost(uchar(x - ((a + b) >> 1)));
        sums[kPaeth] += Cost(uchar(x - Paeth(a, b, c)));
    }
    // min_element returns the first of equal sums, so a tie goes to the lower filter type.
    const uchar best = uchar(std::min_element(sums, sums + 5) - sums);
    out[0] = best;
    uchar* o = out + 1;
    for (qsizetype i = 0; i < n; ++i) {
        const int x = cur[i];
        // Predictions come from the unfiltered rows, which the decoder will have restored by then,
        // never from the bytes already written to out.
        const int a = i >= bpp ? cur[i - bpp] : 0;
        const int b = prev[i];
        const int c = i >= bpp ? prev[i - bpp] : 0;
        switch (best) {
        case kNone:
            o[i] = uchar(x);
            break;
        case kSub:
            o[i] = uchar(x - a);
            break;
        case kUp:
            o[i] = uchar(x - b);
            break;
        case kAverage:
            o[i] = uchar(x - ((a + b) >> 1));
            break;
        default:
            o[i] = uchar(x - Paeth(a, b, c));
            break;
        }
    }
}

// Filled by the one worker that drew its index. The caller reads it only after seeing done under
// the mutex, and frees data once it is written.
struct TBand {
    int first = 0, rows = 0;
    std::vector<uchar> data; // the IDAT chunk's data
    uLong adler = 1;         // of the band's filtered bytes
    uLong crc = 0;           // of "IDAT" + data
    qint64 rawBytes = 0;
    bool done = false;
    bool ok = false;
};

bool DeflateBand(const TLayout& l, TBand& band, int level, bool firstBand, bool lastBand,
                 const std::atomic<bool>& stop)
{
    const qsizetype rowBytes = qsizetype(l.image.width()) * l.bpp;
    const size_t n = size_t(rowBytes);
    std::vector<uchar> prev(n, 0), cur(n), filtered(n + 1);
    // Filtering runs across band borders, so the first row of a later band needs the real row
    // above it; only the deflate state starts afresh.
    if (band.first > 0)
        PackRow(l, band.first - 1, prev.data());
    z_stream z{};
    // Negative window bits select raw deflate without zlib's header and trailer, which may stand
    // only once in the joined stream and are added by hand.
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    const qint64 raw = qint64(band.rows) * (rowBytes + 1);
    band.data.resize(size_t(deflateBound(&z, uLong(raw)) + 64));
    qsizetype used = 0;
    if (firstBand) {
        // zlib's header: deflate with a 32 KiB window, the level's hint, checked by FCHECK.
        const uchar flevel = level <= 1 ? 0 : level <= 5 ? 1 : level == 6 ? 2 : 3;
        const unsigned header = (0x78u << 8) | (unsigned(flevel) << 6);
        band.data[0] = 0x78;
        // The low five bits make the header a multiple of 31. At level 3 it is 0x7840, with
        // remainder 1, so 30 is added and the bytes are 78 5E.
        band.data[1] = uchar((header | (31 - header % 31)) & 0xFF);
        used = 2;
    }
    bool ok = true;
    for (int r = 0; r < band.rows && ok; ++r) {
        // Checked at every row, so that StreamPng does not wait for whole bands in its join after
        // a failure.
        if (stop.load(std::memory_order_relaxed)) {
            ok = false;
            break;
        }
        PackRow(l, band.first + r, cur.data());
        FilterRow(cur.data(), prev.data(), rowBytes, l.bpp, filtered.data());
        band.adler = adler32(band.adler, filtered.data(), uInt(filtered.size()));
        // The row just filtered becomes the row above the next one; the older buffer is
        // overwritten by the next PackRow.
        std::swap(cur, prev);
        const bool end = r + 1 == band.rows;
        z.next_in = filtered.data();
        z.avail_in = uInt(filtered.size());
        // A full flush ends the band on a byte boundary without marking the stream's last block,
        // so the next band can follow directly. Only the last band may finish the stream.
        const int flush = !end ? Z_NO_FLUSH : lastBand ? Z_FINISH : Z_FULL_FLUSH;
        while (true) {
            if (band.data.size() - size_t(used) < 64)
                band.data.resize(band.data.size() * 2);
            // Set anew on each pass, as the resize above may have moved the buffer.
            z.next_out = band.data.data() + used;
            z.avail_out = uInt(std::min<size_t>(band.data.size() - size_t(used), 1u << 30));
            const int rc = deflate(&z, flush);
            used = z.next_out - band.data.data();
            // Z_BUF_ERROR is no failure here: it only says that no progress was possible, and the
            // test below then ends the loop.
            if (rc == Z_STREAM_ERROR) {
                ok = false;
                break;
            }
            // Input used up is not enough: with no output space left, deflate may still hold bytes
            // back and has to be called again.
            if (rc == Z_STREAM_END || (z.avail_in == 0 && z.avail_out != 0))
                break;
        }
    }
    deflateEnd(&z);
    band.data.resize(size_t(used));
    band.rawBytes = raw;
    // A chunk's CRC covers its type and data but not its length. Computing it here keeps that work
    // on the workers.
    band.crc = crc32(crc32(0, reinterpret_cast<const Bytef*>("IDAT"), 4), band.data.data(),
                     uInt(band.data.size()));
    return ok;
}

bool PutChunk(const TPngSink& sink, const char* type, const uchar* data, quint32 size, uLong crc)
{
    uchar head[8];
    qToBigEndian<quint32>(size, head);
    std::memcpy(head + 4, type, 4);
    uchar tail[4];
    qToBigEndian<quint32>(quint32(crc), tail);
    return sink(head, 8) && (size == 0 || sink(data, size)) && sink(tail, 4);
}

// For small chunks whose CRC is not known yet. IDAT uses the overload above with the CRC its band
// already carries.
bool PutChunk(const TPngSink& sink, const char* type, const QByteArray& data)
{
    const auto* p = reinterpret_cast<const uchar*>(data.constData());
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    crc = crc32(crc, p, uInt(data.size()));
    return PutChunk(sink, type, p, quint32(data.size()), crc);
}

} // namespace

bool StreamPng(const QImage& source, const TPngSink& sink, const TPngOptions& options)
{
    if (source.isNull())
        return false;
    const TLayout l = LayoutFor(source);
    const int w = l.image.width(), h = l.image.height();

    static const uchar signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(quint32(w), ihdr.data());
    qToBigEndian<quint32>(quint32(h), ihdr.data() + 4);
    // Eight bits per sample or palette index. The last three bytes stay 0: deflate, the standard
    // filter set, no interlacing.
    ihdr[8] = 8;
    ihdr[9] = char(l.colourType);
    if (!sink(signature, 8) || !PutChunk(sink, "IHDR", ihdr))
        return false;
    if (l.colourType == 3) {
        // Every index the rows may hold has an entry (missing ones black, as the BMP reader).
        QVector<QRgb> table = l.image.colorTable();
        table.resize(256, qRgb(0, 0, 0));
        QByteArray plte, trns;
        int lastTransparent = -1;
        for (int i = 0; i < 256; ++i) {
            plte.append(char(qRed(table[i])));
            plte.append(char(qGreen(table[i])));
            plte.append(char(qBlue(table[i])));
            trns.append(char(qAlpha(table[i])));
            if (qAlpha(table[i]) != 255)
                lastTransparent = i;
        }
        // PLTE must come before tRNS. Entries past the end of tRNS count as opaque, so it is cut
        // after the last one that is not: if only index 2 is transparent, three bytes are written.
        if (!PutChunk(sink, "PLTE", plte) ||
            (lastTransparent >= 0 && !PutChunk(sink, "tRNS", trns.left(lastTransparent + 1))))
            return false;
    }

    // hardware_concurrency may return 0 when the number is unknown.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const int threads = std::clamp(options.threads > 0 ? options.threads : int(cores), 1, 64);
    // Two bands a thread evens out uneven content; each band at least 16 rows, so the restart
    // of deflate's window at every band costs next to nothing.
    const int rows = options.bandRows > 0 ? options.bandRows
                                          : std::max(16, (h + 2 * threads - 1) / (2 * threads));
    // Must be complete before the workers start: they hold references into it, which growth would
    // invalidate.
    std::vector<TBand> bands;
    for (int y = 0; y < h; y += rows) {
        TBand& b = bands.emplace_back();
        b.first = y;
        b.rows = std::min(rows, h - y);
    }
    const int level = std::clamp(options.level, 1, 9);

    std::mutex mutex;
    std::condition_variable cv;
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    auto work = [&] {
        while (true) {
            const size_t i = next.fetch_add(1);
            if (i >= bands.size() || stop.load())
                return;
            bool ok = false;
            // An exception leaving a thread would end the program, and a band never marked done
            // would leave the caller waiting for ever.
            try {
                ok = DeflateBand(l, bands[i], level, i == 0, i + 1 == bands.size(), stop);
            } catch (const std::bad_alloc&) {
                ok = false;
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                bands[i].ok = ok;
                bands[i].done = true;
            }
            cv.notify_all();
        }
    };
    // The caller's thread only waits for the bands in order and hands them on.
    std::vector<std::thread> pool;
    const int workers = std::min<int>(threads, int(bands.size()));
    for (int t = 0; t < workers; ++t)
        pool.emplace_back(work);

    bool ok = true;
    uLong adler = 1;
    for (size_t i = 0; i < bands.size() && ok; ++i) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            cv.wait(lock, [&] { return bands[i].done; });
        }
        TBand& b = bands[i];
        if (!b.ok) {
            qCWarning(lcFormats, "PNG: deflating rows %d to %d failed", b.first,
                      b.first + b.rows - 1);
            ok = false;
            break;
        }
        // Combining needs the length of the filtered bytes, not of the compressed ones, which is
        // why each band keeps rawBytes.
        adler = i == 0 ? b.adler : adler32_combine(adler, b.adler, z_off_t(b.rawBytes));
        // The Adler-32 of the whole stream is known only now, so the trailer joins the last band's
        // chunk and its CRC is extended by four bytes instead of being computed again.
        if (i + 1 == bands.size()) {
            uchar trailer[4];
            qToBigEndian<quint32>(quint32(adler), trailer);
            b.data.insert(b.data.end(), trailer, trailer + 4);
            b.crc = crc32_combine(b.crc, crc32(0, trailer, 4), 4);
        }
        ok = PutChunk(sink, "IDAT", b.data.data(), quint32(b.data.size()), b.crc);
        // Swapping with an empty vector releases the memory at once; clear() would keep the
        // capacity.
        std::vector<uchar>().swap(b.data);
    }
    // Must precede the joins, so that after an early exit the workers leave their bands
    // unfinished.
    stop = true;
    for (std::thread& t : pool)
        t.join();
    return ok && PutChunk(sink, "IEND", QByteArray());
}

QByteArray EncodePng(const QImage& image, const TPngOptions& options)
{
    QByteArray out;
    if (!StreamPng(
            image,
            [&](const uchar* data, qsizetype size) {
                out.append(reinterpret_cast<const char*>(data), size);
                return true;
            },
            options))
        return {};
    return out;
}

} // namespace snap
