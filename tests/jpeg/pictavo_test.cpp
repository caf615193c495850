// The driver's wrapper over the JPEG codec library: start and stop with the
// driver, and calls forwarded with their results unchanged.
#include <gtest/gtest.h>

#include <cstring>

#include "jpeg_wrapper/pictavo.h"
#include "ks_jpeg.h"
#include "libjpeg/libjpeg_binding.h"
#include "test_images.h"

namespace {

TEST(Pictavo, StartsTheLibraryAndForwardsCodecCalls) {
    CPictavo* p = new CPictavo;
    ASSERT_TRUE(p->Initialize());
    const jpgtest::Image img = jpgtest::photoLike(48, 32, 1, 4);
    NIDATA ni;
    std::memset(&ni, 0, sizeof ni);
    ni.InImage.ScanMode = NI_MODE_GRAY;
    ni.InImage.BitsPerPixel = 8;
    ni.InImage.Pixel = 48;
    ni.InImage.Line = 32;
    ni.InImage.BytesPerLine = 48;
    ni.OutImage.Gray.Compression = 2;
    ni.OutImage.Gray.JPEGQuality = 0x0A;
    void* jpeg = nullptr;
    unsigned long size = 0;
    long st = 0;
    EXPECT_EQ(p->Pict_JpegEncoder(const_cast<uint8_t*>(img.pixels.data()), &jpeg, &ni, &size, &st), 0);
    ASSERT_GT(size, 0u);
    NIDATA dn;
    std::memset(&dn, 0, sizeof dn);
    void* raw = nullptr;
    EXPECT_EQ(p->Pict_JpegDecoder(jpeg, &raw, &dn, &size, &st), 0);
    EXPECT_EQ(+dn.InImage.Line, 32u);
    EXPECT_EQ(p->Pict_JFreeMemory(raw), 0);
    EXPECT_EQ(p->Pict_JFreeMemory(jpeg), 0);
    // The same bad call gives the same result as the library's.
    long st2 = 0;
    EXPECT_EQ(p->Pict_JpegDecoder(nullptr, nullptr, nullptr, nullptr, &st), JpegDecoder(nullptr, nullptr, nullptr, nullptr, &st2));
    EXPECT_EQ(st, st2);
    // Termination and the destructor's second TerminateLib both succeed.
    EXPECT_EQ(p->Terminate(), 0);
    delete p;
    EXPECT_EQ(jpgPVIsLibJPEGLoaded(), 0);
}
}  // namespace
