// A libjpeg-turbo that fails for good is given up for the rest of the
// process: the encode it failed is made by the own codec, and no later
// encode or decode goes to libjpeg-turbo again.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "ks_jpeg.h"
#include "libjpeg/libjpeg_binding.h"
#include "runtime/jpg_result.h"
#include "jpeg_bytes.h"
#include "test_images.h"

using jpgtest::Bytes;

namespace {

// RTLD_NOLOAD gives a handle only when the library is already in the process, so this reads the
// counters of the loaded copy and never loads one itself. A result of -1 means not loaded or no
// such name, which keeps it apart from a true count of 0.
int Counter(const char* name)
{
    void* lib = dlopen(KS_THROWING_LIBJPEG, RTLD_NOW | RTLD_NOLOAD);
    if (lib == nullptr)
        return -1;
    auto fn = reinterpret_cast<int (*)()>(dlsym(lib, name));
    const int n = fn != nullptr ? fn() : -1;
    // Drops only the reference the dlopen above added.
    dlclose(lib);
    return n;
}

NIDATA GreyRecord(int w, int h)
{
    NIDATA ni;
    std::memset(&ni, 0, sizeof ni);
    ni.InImage.ScanMode = NI_MODE_GRAY;
    ni.InImage.BitsPerPixel = 8;
    ni.InImage.SamplePerPixel = 1;
    ni.InImage.Pixel = static_cast<DWORD>(w);
    ni.InImage.Line = static_cast<DWORD>(h);
    ni.InImage.XRes = ni.InImage.YRes = 300;
    ni.InImage.BytesPerLine = static_cast<DWORD>(w);
    ni.OutImage.Gray.Compression = 2;
    ni.OutImage.Gray.JPEGQuality = 0x3A;
    return ni;
}

// The bytes are copied before FreeMemory releases the encoder's buffer, so the result outlives it.
// The return value goes to `msg`; the status in `st` is dropped.
Bytes Encode(const jpgtest::Image& img, long* msg)
{
    NIDATA ni = GreyRecord(img.width, img.height);
    void* out = nullptr;
    unsigned long size = 0;
    long st = 1;
    *msg = JpegEncoder(const_cast<uint8_t*>(img.pixels.data()), &out, &ni, &size, &st);
    Bytes b(static_cast<uint8_t*>(out), static_cast<uint8_t*>(out) + size);
    FreeMemory(out);
    return b;
}

// The string is built from a range, so zero bytes in the JPEG do not end the search early.
bool MadeByOwnCodec(const Bytes& j)
{
    return std::string(j.begin(), j.end()).find("Kestova DS JPEG codec") != std::string::npos;
}

TEST(LibjpegTurnedOff, AFailureForGoodHandsEveryLaterCallToTheOwnCodec)
{
    ASSERT_EQ(InitializeLib(nullptr), 0);
    ASSERT_EQ(jpgPVIsLibJPEGLoaded(), 1) << "the failing libjpeg-turbo lies beside the test";
    // Must be 1 here, or the 0 expected after the failed encode would show no change.
    ASSERT_EQ(jpgDoRunLibJPEG(0), 1);
    const jpgtest::Image img = jpgtest::photoLike(64, 48, 1, 1);

    long msg = -1;
    const Bytes first = Encode(img, &msg);
    EXPECT_EQ(msg, 0) << "the own codec made the page libjpeg-turbo failed";
    EXPECT_TRUE(MadeByOwnCodec(first));
    // One create proves that libjpeg-turbo was tried before the own codec took over.
    EXPECT_EQ(Counter("throwing_libjpeg_compress_creates"), 1);
    EXPECT_EQ(jpgDoRunLibJPEG(0), 0) << "libjpeg-turbo is off for the process";

    const Bytes second = Encode(img, &msg);
    EXPECT_EQ(msg, 0);
    EXPECT_TRUE(MadeByOwnCodec(second));
    EXPECT_EQ(Counter("throwing_libjpeg_compress_creates"), 1) << "not asked again";

    NIDATA ni;
    std::memset(&ni, 0, sizeof ni);
    ni.OutImage.OutMode = NI_MODE_GRAY;
    void* out = nullptr;
    unsigned long size = second.size();
    long st = 1;
    EXPECT_EQ(JpegDecoder(const_cast<uint8_t*>(second.data()), &out, &ni, &size, &st), 0);
    FreeMemory(out);
    EXPECT_EQ(+ni.InImage.Line, 48u);
    // A 0, not -1, also shows that the library is still loaded and its counter was read.
    EXPECT_EQ(Counter("throwing_libjpeg_decompress_creates"), 0) << "decodes stay with the own codec";
    TerminateLib();
}

}  // namespace
