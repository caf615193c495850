// The record dumps in the driver log (every field of the record on a line
// of its own, with its value in the field's own signedness) and the trace marker.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "device/record_dumps.h"
#include "log_capture.h"
#include "os/in_function.h"

using ksmfp::test::LogCapture;

namespace {

// Counts the lines that begin a field of the given record. The "->" straight after the name keeps
// pScannerAbility from also matching pScannerAbilityEx, and searching on from at + 1 moves past
// the match just counted.
std::size_t fieldLines(const std::string& log, const std::string& pointer) {
    std::size_t n = 0;
    for (std::size_t at = log.find("\t  " + pointer + "->"); at != std::string::npos;
         at = log.find("\t  " + pointer + "->", at + 1))
        ++n;
    return n;
}

}  // namespace

// The capture is created before the dump, because the log has to be on when the lines are written.
// The zeroed record gives every field a known value, and the few set afterwards show that each is
// printed from its own place and type.
TEST(RecordDumps, ScanRequestHasEveryField) {
    LogCapture log("dump_request");
    SCANPARAMETER p;
    std::memset(&p, 0, sizeof p);
    p.RGain = 4321;
    // Negative values reveal the signedness: read as unsigned, -5 and -3 would come out as large
    // positive numbers.
    p.lensPosition = -5;
    p.UltraSonicIntension = -3;
    // 0x10002 is 65538, which would print as 2 if the field were cut to 16 bits.
    p.ExtScanParam2 = 0x10002;
    p.Reserved[5] = 9;
    p.ExtSize = 77;
    ksmfp::DumpSCANPARAMETER(&p);
    EXPECT_EQ(fieldLines(log.text(), "pScanParameter"), 40u);
    EXPECT_TRUE(log.hasLine("  pScanParameter->RGain=4321"));
    EXPECT_TRUE(log.hasLine("  pScanParameter->lensPosition=-5"));
    EXPECT_TRUE(log.hasLine("  pScanParameter->UltraSonicIntension=-3"));
    EXPECT_TRUE(log.hasLine("  pScanParameter->ExtScanParam2=65538"));
    // The number in brackets is the length of the array, not an index. Its six values share one
    // line, so the array adds one to the count of 40.
    EXPECT_TRUE(log.hasLine("  pScanParameter->Reserved[6]=0 0 0 0 0 9"));
    EXPECT_TRUE(log.hasLine("  pScanParameter->ExtSize=77"));
    EXPECT_TRUE(log.hasLine("  }>"));
}

// The same check for the non-volatile record, with 35 field lines. PrintOutCount is set to -2
// because it must be printed as signed.
TEST(RecordDumps, NonVolatileRecordHasEveryField) {
    LogCapture log("dump_nvm");
    NVMDATA n;
    std::memset(&n, 0, sizeof n);
    n.CCDType = 7;
    n.AutoFeed = 1;
    n.PreFeedTime = 12;
    n.PrintOutCount = -2;
    // Copies the twelve characters without the literal's terminating zero.
    std::memcpy(n.SN, "KG20EMU00001", 12);
    ksmfp::DumpNVMDATA(&n);
    EXPECT_EQ(fieldLines(log.text(), "pNVMDATA"), 35u);
    EXPECT_TRUE(log.hasLine("  pNVMDATA->CCDType=7"));
    EXPECT_TRUE(log.hasLine("  pNVMDATA->AutoFeed=1"));
    EXPECT_TRUE(log.hasLine("  pNVMDATA->PreFeedTime=12"));
    EXPECT_TRUE(log.hasLine("  pNVMDATA->PrintOutCount=-2"));
}

TEST(RecordDumps, AbilityRecordHasEveryField) {
    LogCapture log("dump_ability");
    SCANNERABILITY a;
    std::memset(&a, 0, sizeof a);
    a.TransparencyMaxWidth = 1234;
    a.SizeOfExtendAbility = 142;
    // Setting the middle element shows that the three values are printed in array order, as 0 4 0.
    a.Reserved3[1] = 4;
    ksmfp::DumpSCANNERABILITY(&a);
    EXPECT_EQ(fieldLines(log.text(), "pScannerAbility"), 22u);
    EXPECT_TRUE(log.hasLine("  pScannerAbility->TransparencyMaxWidth=1234"));
    EXPECT_TRUE(log.hasLine("  pScannerAbility->SizeOfExtendAbility=142"));
    EXPECT_TRUE(log.hasLine("  pScannerAbility->Reserved3[3]=0 4 0"));
}

TEST(RecordDumps, ExtendedAbilityRecordHasEveryField) {
    LogCapture log("dump_ability_ex");
    SCANNERABILITYEX a;
    std::memset(&a, 0, sizeof a);
    // 70000 does not fit in 16 bits, and the 513 given to ExtIndex below does not fit in 8, so a
    // field printed too narrow would show another number.
    a.ReserveA = 70000;
    a.ReserveB = 5;
    a.TransparencyMaxWidth = 2550;
    a.TransparencyMaxLength = 3300;
    a.MaxShadingTarget = 3;
    a.ExtIndex = 513;
    a.UltraSonicSensorCount = 2;
    ksmfp::DumpSCANNERABILITYEX(&a);
    // 40 fields, the halftone indexes on one line and the five bytes from 137.
    EXPECT_EQ(fieldLines(log.text(), "pScannerAbilityEx"), 46u);
    EXPECT_TRUE(log.hasLine("  pScannerAbilityEx->ReserveA=70000"));
    EXPECT_TRUE(log.hasLine("  pScannerAbilityEx->ReserveB=5"));
    EXPECT_TRUE(log.hasLine("  pScannerAbilityEx->TransparencyMaxWidth=2550"));
    EXPECT_TRUE(log.hasLine("  pScannerAbilityEx->TransparencyMaxLength=3300"));
    EXPECT_TRUE(log.hasLine("  pScannerAbilityEx->MaxShadingTarget=3"));
    EXPECT_TRUE(log.hasLine("  pScannerAbilityEx->ExtIndex=513"));
    EXPECT_TRUE(log.hasLine("  pScannerAbilityEx->UltraSonicSensorCount=2"));
}

// Before the capture exists the log is off and the object keeps an empty name, so the first check
// has to come before it. With the log on, the name is kept, and a null name gives an empty string.
TEST(InFunctionTrace, KeepsTheNameOnlyWhileTheLogIsOn) {
    EXPECT_EQ(ksmfp::InFunction("CKG10::StartScan", 1, 2).name(), "");
    LogCapture log("in_function");
    EXPECT_EQ(ksmfp::InFunction("CKG10::StartScan", 1, 2).name(), "CKG10::StartScan");
    EXPECT_EQ(ksmfp::InFunction(nullptr).name(), "");
}
