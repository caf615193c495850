// The integer and single-precision steps that the vector YCC kernels take in
// place of exact divisions and double-precision values: their set-up checks,
// and the encoder over every possible RGB pixel against the portable path.
#include <gtest/gtest.h>

#include <string>

#include "image/chain/image_process.h"
#include "image/chain/image_process_parameters.h"
#include "image/vector/vector_path.h"
#include "image/ycc/ycc_coefficients.h"
#include "image/ycc/ycc_encode_forms.h"
#include "image/ycc/ycc_shift_division.h"
#include "stage_test_support.h"

namespace {

const double kLumaWeights[][3] = {{0.299, 0.587, 0.114}, {0.2126, 0.7152, 0.0722}, {0.25, 0.5, 0.25}};

INT FloorDiv2000(INT k) {
    const INT q = k / 2000;
    return (k % 2000 != 0 && k < 0) ? q - 1 : q;
}

TEST(YccExactSteps, ShiftDivisionIsExactForTheStandardWeights) {
    for (const auto& k : kLumaWeights) {
        YccCoefficients c{};
        ASSERT_TRUE(ComputeYccCoefficients(k[0], k[1], k[2], &c));
        const YccShiftDivision plan = PlanYccShiftDivision(c);
        EXPECT_TRUE(plan.bExact) << k[0];
        // Spot checks of the steps themselves, at both ends of each range.
        for (INT v : {0, 1, 127, 128, 129, 254, 255}) {
            EXPECT_EQ(plan.Shift(0, c.c0 * (v - 128)), FloorDiv2000(c.c0 * (v - 128))) << v;
            EXPECT_EQ(plan.Shift(2, c.c5 * (v - 128)), FloorDiv2000(c.c5 * (v - 128))) << v;
            const INT green = c.c2 * (v - 128) + c.c3 * (127 - v);
            EXPECT_EQ(plan.Shift(1, green), FloorDiv2000(green)) << v;
        }
    }
}

TEST(YccExactSteps, ShiftDivisionRefusesTermsBeyondItsRange) {
    // Green terms up to 20000 * 128 do not fit the 16-bit steps.
    const YccCoefficients c{2804, -20000, -700, 3544};
    EXPECT_FALSE(PlanYccShiftDivision(c).bExact);
}

TEST(YccExactSteps, EncodeFormsAreUsableOnlyWhereChromaStaysABlockByte) {
    for (const auto& k : kLumaWeights) {
        const YccEncodeForms forms = PlanYccEncodeForms(k[0], k[1], k[2]);
        EXPECT_TRUE(forms.bUsable) << k[0];
        EXPECT_LT(forms.nWindow * 1000, YccEncodeForms::kScale) << k[0];  // a narrow window
    }
    // Weights that sum far above 1 give negative chroma.
    EXPECT_FALSE(PlanYccEncodeForms(0.9, 0.9, 0.9).bUsable);
}

// Every pixel of one red value, each as a whole 2x2 block (so the block's
// chroma is the pixel's own): 256 line pairs of 256 blocks, G by pair and B
// by block.
Bytes BlocksOfRed(int red) {
    constexpr size_t kLine = 512 * 3;
    Bytes page(256 * 2 * kLine);
    for (size_t g = 0; g < 256; ++g) {
        for (size_t b = 0; b < 256; ++b) {
            for (size_t line = 0; line < 2; ++line) {
                for (size_t copy = 0; copy < 2; ++copy) {
                    BYTE* p = &page[(2 * g + line) * kLine + (2 * b + copy) * 3];
                    p[0] = static_cast<BYTE>(red);
                    p[1] = static_cast<BYTE>(g);
                    p[2] = static_cast<BYTE>(b);
                }
            }
        }
    }
    return page;
}

class PortablePath {
public:
    PortablePath() { ForceImagePortablePath(true); }
    ~PortablePath() { ForceImagePortablePath(false); }
};

TEST(YccExactSteps, EncodingOfEveryRgbPixelMatchesThePortablePath) {
    for (const auto& k : kLumaWeights) {
        const CImageProcess_Parameter_C24ToQ9YCC p{512, k[0], k[1], k[2]};
        OneStage<CImageProcess_Parameter_C24ToQ9YCC> chosen(KS_STAGE_C24_TO_Q9YCC, p);
        OneStage<CImageProcess_Parameter_C24ToQ9YCC> portable(KS_STAGE_C24_TO_Q9YCC, p);
        ASSERT_TRUE(chosen.Ok());
        ASSERT_TRUE(portable.Ok());
        int mismatches = 0;
        for (int red = 0; red < 256 && mismatches < 3; ++red) {
            const Bytes page = BlocksOfRed(red);
            const Bytes fast = chosen.Run(page);
            Bytes reference;
            {
                PortablePath force;
                reference = portable.Run(page);
            }
            ASSERT_EQ(reference.size(), page.size() / 2);
            if (fast != reference) {
                ++mismatches;
                ADD_FAILURE() << "weights " << k[0] << " red " << red;
            }
        }
    }
}

}  // namespace
