/*
 * Checks how option texts become a model's setup and how planned faults are handed out. Parsing
 * either yields a complete setup or throws, and a fault plan gives up each entry once, to the
 * exchange that matches it.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "mfp_fault_plan.h"
#include "mfp_options.h"
#include "mfp_usb_model.h"

using emu::mfp::Fault;
using emu::mfp::FaultPlan;
using emu::mfp::FaultSpec;
using emu::mfp::parseMfpOptions;

TEST(Options, BadOptionsAreRefused) {
    const emu::ModelOptions bad[] = {
        {{"colour", "red"}},
        {{"pid", "0x0150"}},
        {{"sheets", "-1"}},
        {{"sheets", "two"}},
        {{"light", "dim"}},
        {{"lineart", "2"}},
        {{"capability_bits", "16"}},
        {{"capability_bits", "3+"}},
        {{"capability_bits", ""}},
        {{"raw_bits", "12"}},
        {{"raw_ability", "0x10000"}},
        {{"fax_board", "maybe"}},
        {{"flatbed_page_lines", "-3"}},
        {{"sheet_lengths", "3508/"}},
        {{"sheet_lengths", "0"}},
        {{"serial", ""}},
        {{"bad_check_code", "0"}},
        {{"error_status", "3:x"}},
        {{"short_pass", "@"}},
    };
    // Each set holds a single option, so its key is enough to name the one that got through.
    for (const auto& o : bad) EXPECT_THROW(parseMfpOptions(o), std::invalid_argument) << o.begin()->first;
}

TEST(Options, CapabilityBitsReplaceTheModelsOwn) {
    // Bit n lands in byte n / 8, lowest bit first: 0xA2 is bits 1, 5 and 7, and 0x01 in the second
    // byte is bit 8. Likewise 0+3+4 below gives 0x19, and 15 gives 0x80.
    EXPECT_EQ(emu::mfp::capabilityBits(parseMfpOptions({}).setup.capabilityBits), (std::vector<uint8_t>{0xA2, 0x01}));
    EXPECT_EQ(emu::mfp::capabilityBits(parseMfpOptions({{"capability_bits", "0+3+4+15"}}).setup.capabilityBits),
              (std::vector<uint8_t>{0x19, 0x80}));
    // An empty set must be spelled out; the empty text is refused above.
    EXPECT_EQ(parseMfpOptions({{"capability_bits", "none"}}).setup.capabilityBits, 0);
}

TEST(Options, FaultSpecsTargetAnExchangeOrAnOpcodeOnce) {
    FaultSpec byNumber, byOpcode;
    ASSERT_TRUE(FaultPlan::parseSpec(Fault::ErrorStatus, "4:2013", 2023, byNumber));
    // No argument is given here, so the default passed in, 2015, applies; the spec before it
    // overrides its default of 2023.
    ASSERT_TRUE(FaultPlan::parseSpec(Fault::ErrorStatus, "@0x16", 2015, byOpcode));
    EXPECT_EQ(byOpcode.argument, 2015u);
    FaultPlan plan;
    plan.add(byNumber);
    plan.add(byOpcode);
    // Neither the number nor the opcode matches here; the next line has the right exchange but
    // another fault.
    EXPECT_FALSE(plan.take(Fault::ErrorStatus, 3, 0x00));
    EXPECT_FALSE(plan.take(Fault::ShortPass, 4, 0x00));
    EXPECT_EQ(plan.take(Fault::ErrorStatus, 4, 0x00), 2013u);
    EXPECT_FALSE(plan.take(Fault::ErrorStatus, 4, 0x00)) << "spent";
    // An opcode target ignores the exchange number, so 9 is as good as any other.
    EXPECT_EQ(plan.take(Fault::ErrorStatus, 9, 0x16), 2015u);
    EXPECT_FALSE(plan.take(Fault::ErrorStatus, 10, 0x16));
}
