// The bound libjpeg-turbo functions and the per-slot state shared by the
// loader, the error handlers and the six steps.
#ifndef KS_JPEG_LIBJPEG_API_H
#define KS_JPEG_LIBJPEG_API_H

#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

// The binding speaks interface 62 with the object sizes of that interface.
static_assert(JPEG_LIB_VERSION == 62, "libjpeg interface 62 expected");
static_assert(sizeof(jpeg_compress_struct) == 520, "jpeg_compress_struct of interface 62");
static_assert(sizeof(jpeg_decompress_struct) == 632, "jpeg_decompress_struct of interface 62");

constexpr int kLjVersion = 62;
constexpr int kLjSlots = 65;

struct LjApi {
    decltype(&::jpeg_std_error) LibJPEG_jpeg_std_error;
    decltype(&::jpeg_CreateCompress) LibJPEG_jpeg_CreateCompress;
    decltype(&::jpeg_stdio_dest) LibJPEG_jpeg_stdio_dest;
    decltype(&::jpeg_set_defaults) LibJPEG_jpeg_set_defaults;
    decltype(&::jpeg_set_quality) LibJPEG_jpeg_set_quality;
    decltype(&::jpeg_start_compress) LibJPEG_jpeg_start_compress;
    decltype(&::jpeg_write_scanlines) LibJPEG_jpeg_write_scanlines;
    decltype(&::jpeg_finish_compress) LibJPEG_jpeg_finish_compress;
    decltype(&::jpeg_destroy_compress) LibJPEG_jpeg_destroy_compress;
    decltype(&::jpeg_CreateDecompress) LibJPEG_jpeg_CreateDecompress;
    decltype(&::jpeg_stdio_src) LibJPEG_jpeg_stdio_src;
    decltype(&::jpeg_read_header) LibJPEG_jpeg_read_header;
    decltype(&::jpeg_start_decompress) LibJPEG_jpeg_start_decompress;
    decltype(&::jpeg_read_scanlines) LibJPEG_jpeg_read_scanlines;
    decltype(&::jpeg_finish_decompress) LibJPEG_jpeg_finish_decompress;
    decltype(&::jpeg_destroy_decompress) LibJPEG_jpeg_destroy_decompress;
    decltype(&::jpeg_mem_dest) LibJPEG_jpeg_mem_dest;
    decltype(&::jpeg_mem_src) LibJPEG_jpeg_mem_src;
};
extern LjApi g_lj;

// libjpeg's error manager followed by the point the error exit returns to.
struct LjError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
    int slot;
};

struct LjSlot {
    jpeg_compress_struct cs;
    jpeg_decompress_struct ds;
    LjError csErr, dsErr;
    char lastMessage[JMSG_LENGTH_MAX];
    long msgCode, statusCode;
    unsigned char* buffer;       // encoder: compressed data (may be libjpeg's own)
    unsigned char* ownBuffer;    // encoder: the buffer this library allocated
    unsigned long bufferSize;
    unsigned char* lastLine;     // encoder: copy of the last line written
    long lastLineSize;
    int coderType;               // 0 free, 1 compressor, 2 decompressor
    long channelSeq;
    long posY;
    int mcuHeight;
};
extern LjSlot g_ljSlots[kLjSlots];

// Installs the error manager of a slot (error exit, silent output,
// warnings recorded).
jpeg_error_mgr* jpgLibJPEGInstallErrors(LjError* err, int slot);
// After a libjpeg call: 0 to go on (a warning Status may be kept), or the
// failing Msg (the slot is then released).
long jpgLibJPEGCheck(int id, long* pStatus);

#endif
