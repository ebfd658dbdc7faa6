// A baseline JPEG decoder that streams its input and hands out each MCU as RGB565 pixels.
//
// All its memory is the caller's work area of JPEG_WORK_SIZE bytes (input buffer, Huffman and
// quantisation tables, one MCU of samples and of output pixels); nothing is allocated, so images
// larger than RAM decode. Output can be reduced by 2, 4 or 8 (each pixel the mean of the square
// it covers). Supported: 8-bit baseline and extended Huffman frames, grey or YCbCr with the
// luma sampled 1x1, 2x1, 1x2 or 2x2 and the chroma 1x1 (4:4:4, 4:2:2, 4:4:0, 4:2:0), restart
// markers. Progressive, arithmetic, lossless and 12-bit files are refused.
#pragma once

#include <stddef.h>
#include <stdint.h>

constexpr size_t JPEG_WORK_SIZE = 3500;

enum jpeg_result : int {
    JPEG_OK = 0,
    JPEG_INTERRUPTED = 1,   // the output callback asked to stop
    JPEG_ERR_INPUT = 2,     // the input ended or failed
    JPEG_ERR_MEMORY = 3,    // the work area is too small
    JPEG_ERR_BUFFER = 4,    // (kept for the result table: the input buffer is always big enough)
    JPEG_ERR_PARAMETER = 5, // a bad argument
    JPEG_ERR_FORMAT = 6,    // damaged data
    JPEG_ERR_FEATURE = 7,   // a valid file of a kind not supported
    JPEG_ERR_PROGRESSIVE = 8,
};

struct jpeg_decoder;
// Delivers n bytes into buf, or with buf null skips n bytes; returns the bytes delivered or skipped.
typedef size_t (*jpeg_input_fn)(jpeg_decoder *d, uint8_t *buf, size_t n);
// One block of pixels, row by row, covering left..right x top..bottom (inclusive, scaled
// coordinates). Returns 1 to go on, 0 to stop.
typedef int (*jpeg_output_fn)(jpeg_decoder *d, const uint16_t *pixels, int left, int top, int right,
                              int bottom);

struct jpeg_component {
    uint8_t id, h, v, tq;  // sampling factors, quantisation table
    uint8_t td, ta;        // Huffman tables of the scan
    int16_t pred;          // the DC predictor
};

struct jpeg_decoder {
    jpeg_input_fn input;
    void *ctx;                 // the caller's
    struct jpeg_work *work;
    uint16_t width, height;
    uint8_t ncomp, hmax, vmax;
    uint8_t marker;            // a marker met in the entropy data, 0 while none
    bool input_failed;
    uint16_t restart_interval;
    uint16_t in_len, in_pos;
    uint8_t nbits;
    uint32_t bits;             // entropy bits not yet used, the next one highest
    uint8_t have_qt, have_ht;  // bit masks of the tables defined
    jpeg_component comp[3];
};

// Reads the headers up to the image data; width and height are then known.
int jpeg_prepare(jpeg_decoder *d, jpeg_input_fn input, void *work, size_t work_size, void *ctx);
// Decodes the image with output reduced by 2^scale (0..3).
int jpeg_decompress(jpeg_decoder *d, jpeg_output_fn output, int scale);
