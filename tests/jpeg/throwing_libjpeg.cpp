// A "libjpeg-turbo.so" that is the system's libjpeg in every call but one:
// creating a compressor fails with the message number that tells the JPEG
// library libjpeg-turbo cannot be used any more. Counters of the create
// calls let a test see which codec served it.
#include <dlfcn.h>

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

// C linkage and default visibility keep these names plain and exported, so that dlsym finds them.
#define KS_FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The counters run for the life of the loaded library and are not reset, so a test has to expect
// totals.
int g_compressCreates = 0;
int g_decompressCreates = 0;
// The message number the JPEG library takes for libjpeg-turbo failing for
// the rest of the process.
constexpr int kFailsForGood = 21;

// Opened on the first call and kept open, as the forwarded functions are needed until the end.
// RTLD_LOCAL keeps the system library's names from mixing with the equal names exported here.
void* Real()
{
    static void* handle = dlopen(KS_SYSTEM_LIBJPEG, RTLD_NOW | RTLD_LOCAL);
    return handle;
}

// Looks the name up through the handle of the system's library, so a forwarder gets the real
// function and not itself. Nothing checks F against the real signature, so the two must be kept
// equal by hand.
template <typename F>
F Fn(const char* name)
{
    return reinterpret_cast<F>(dlsym(Real(), name));
}

}  // namespace

// Tests reach the two counter functions by name through dlsym, so a new name here must be changed
// there as well.
KS_FAKE_EXPORT int throwing_libjpeg_compress_creates() { return g_compressCreates; }
KS_FAKE_EXPORT int throwing_libjpeg_decompress_creates() { return g_decompressCreates; }

KS_FAKE_EXPORT jpeg_error_mgr* jpeg_std_error(jpeg_error_mgr* err)
{
    return Fn<jpeg_error_mgr* (*)(jpeg_error_mgr*)>("jpeg_std_error")(err);
}
// jpeglib.h makes jpeg_create_compress a macro over this function, so this is the name to export.
// The count goes up first because error_exit is not expected to return. The real create runs
// before the failure, so the caller has a properly set up object to destroy afterwards.
KS_FAKE_EXPORT void jpeg_CreateCompress(j_compress_ptr c, int version, size_t size)
{
    ++g_compressCreates;
    Fn<void (*)(j_compress_ptr, int, size_t)>("jpeg_CreateCompress")(c, version, size);
    // The handler reads the message number from the error manager, so it must be set before the
    // call.
    c->err->msg_code = kFailsForGood;
    c->err->error_exit(reinterpret_cast<j_common_ptr>(c));
}
KS_FAKE_EXPORT void jpeg_stdio_dest(j_compress_ptr c, FILE* f)
{
    Fn<void (*)(j_compress_ptr, FILE*)>("jpeg_stdio_dest")(c, f);
}
KS_FAKE_EXPORT void jpeg_set_defaults(j_compress_ptr c) { Fn<void (*)(j_compress_ptr)>("jpeg_set_defaults")(c); }
KS_FAKE_EXPORT void jpeg_set_quality(j_compress_ptr c, int q, boolean b)
{
    Fn<void (*)(j_compress_ptr, int, boolean)>("jpeg_set_quality")(c, q, b);
}
KS_FAKE_EXPORT void jpeg_start_compress(j_compress_ptr c, boolean b)
{
    Fn<void (*)(j_compress_ptr, boolean)>("jpeg_start_compress")(c, b);
}
KS_FAKE_EXPORT JDIMENSION jpeg_write_scanlines(j_compress_ptr c, JSAMPARRAY s, JDIMENSION n)
{
    return Fn<JDIMENSION (*)(j_compress_ptr, JSAMPARRAY, JDIMENSION)>("jpeg_write_scanlines")(c, s, n);
}
KS_FAKE_EXPORT void jpeg_finish_compress(j_compress_ptr c) { Fn<void (*)(j_compress_ptr)>("jpeg_finish_compress")(c); }
KS_FAKE_EXPORT void jpeg_destroy_compress(j_compress_ptr c)
{
    Fn<void (*)(j_compress_ptr)>("jpeg_destroy_compress")(c);
}
// Counts, but does not fail: a decoder made here works as usual, so only the counter can show that
// a decode came this way.
KS_FAKE_EXPORT void jpeg_CreateDecompress(j_decompress_ptr d, int version, size_t size)
{
    ++g_decompressCreates;
    Fn<void (*)(j_decompress_ptr, int, size_t)>("jpeg_CreateDecompress")(d, version, size);
}
KS_FAKE_EXPORT void jpeg_stdio_src(j_decompress_ptr d, FILE* f)
{
    Fn<void (*)(j_decompress_ptr, FILE*)>("jpeg_stdio_src")(d, f);
}
KS_FAKE_EXPORT int jpeg_read_header(j_decompress_ptr d, boolean b)
{
    return Fn<int (*)(j_decompress_ptr, boolean)>("jpeg_read_header")(d, b);
}
KS_FAKE_EXPORT boolean jpeg_start_decompress(j_decompress_ptr d)
{
    return Fn<boolean (*)(j_decompress_ptr)>("jpeg_start_decompress")(d);
}
KS_FAKE_EXPORT JDIMENSION jpeg_read_scanlines(j_decompress_ptr d, JSAMPARRAY s, JDIMENSION n)
{
    return Fn<JDIMENSION (*)(j_decompress_ptr, JSAMPARRAY, JDIMENSION)>("jpeg_read_scanlines")(d, s, n);
}
KS_FAKE_EXPORT boolean jpeg_finish_decompress(j_decompress_ptr d)
{
    return Fn<boolean (*)(j_decompress_ptr)>("jpeg_finish_decompress")(d);
}
KS_FAKE_EXPORT void jpeg_destroy_decompress(j_decompress_ptr d)
{
    Fn<void (*)(j_decompress_ptr)>("jpeg_destroy_decompress")(d);
}
// The caller's own pointers are passed on, so the system library stores the buffer and its size
// straight into them.
KS_FAKE_EXPORT void jpeg_mem_dest(j_compress_ptr c, unsigned char** out, unsigned long* size)
{
    Fn<void (*)(j_compress_ptr, unsigned char**, unsigned long*)>("jpeg_mem_dest")(c, out, size);
}
KS_FAKE_EXPORT void jpeg_mem_src(j_decompress_ptr d, const unsigned char* in, unsigned long size)
{
    Fn<void (*)(j_decompress_ptr, const unsigned char*, unsigned long)>("jpeg_mem_src")(d, in, size);
}
