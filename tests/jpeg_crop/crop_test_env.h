// Starts the library once per test binary and checks which codec serves it.
#ifndef KS_CROP_TEST_ENV_H
#define KS_CROP_TEST_ENV_H

#include <gtest/gtest.h>

#include "ks_jpeg.h"
#include "libjpeg/libjpeg_binding.h"

class CropLibrary : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_EQ(InitializeLib(nullptr), 0);
        ASSERT_EQ(jpgPVIsLibJPEGLoaded(), KS_CROP_EXPECT_LIBJPEG) << "the codec this binary is meant to test";
    }
    void TearDown() override { TerminateLib(); }
};

#endif
