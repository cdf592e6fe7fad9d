#pragma once

// PNG files written by the program. The rows are filtered and deflated in bands on all cores;
// each band is a raw deflate stream of its own that ends on a byte boundary, so the bands
// joined in order are one zlib stream (its Adler-32 combined from the bands'), written as IDAT
// chunks as each band is done.

#include <QByteArray>
#include <QImage>
#include <functional>

namespace snap {

// Takes the next piece of a file; false stops the writing.
using TPngSink = std::function<bool(const uchar* data, qsizetype size)>;

struct TPngOptions {
    int level = 3;    // zlib's compression level
    int threads = 0;  // 0: one per core
    int bandRows = 0; // 0: chosen from the height and the threads
};

// RGB for opaque pictures, RGBA where the picture has alpha, a palette for Indexed8 (with its
// transparency). False when sink stopped it or zlib failed (logged); nothing is handed to sink
// for a null image.
bool StreamPng(const QImage& image, const TPngSink& sink, const TPngOptions& options = {});
// The whole file at once; empty for a null image.
QByteArray EncodePng(const QImage& image, const TPngOptions& options = {});

} // namespace snap
