// The flat interface as the backend sees it: the library loaded with the
// dynamic loader, its exported names, and the calls without a device.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "elf_symbols.h"
#include "flat_interface.h"

namespace {

// Checks the library as a loaded module with no device present: which names it exports, the data
// tables it shares, its answers before and after a failed start, and its trace file. Each test
// loads the library afresh and looks functions up by name through fn(), typed from the header's
// declarations. Exported data is reached with dlsym(), which gives the address of the variable.
// Tests that create the driver object also end it, because WithoutADriverObject expects to find
// none.
class FlatLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        handle_ = dlopen(KSMFP_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
    }
    void TearDown() override {
        // The handle is null if loading failed, and there is then nothing to close.
        if (handle_) dlclose(handle_);
    }
    template <typename F>
    F* fn(const char* name) {
        void* p = dlsym(handle_, name);
        // A missing name is reported here with its text; the null pointer is still returned, so
        // calling it would crash the test.
        EXPECT_NE(p, nullptr) << name;
        return reinterpret_cast<F*>(p);
    }
    long lastStatus() {
        long code = -1;
        EXPECT_TRUE(fn<decltype(GetLastStatusCode)>("GetLastStatusCode")(nullptr, &code));
        return code;
    }
    void* handle_ = nullptr;
};

// The complete list of names the library may export, 110 functions followed by 9 data objects. A
// new export has to be added here and to the count in the test below.
const char* const kExported[] = {
    "InitializeDriver", "InitializeScanner", "SetGammaTable", "GetScannerAbility", "GetScannerAbilityEx",
    "ReadNVMData", "WriteNVMData", "SetScanParameter", "ReadScan", "ReadScanEx", "StartScanJob", "StartScan",
    "StopScan", "EndScanJob", "TerminateDriver", "GetScannerStatus", "GetScannerStatusEx", "GetEOPStatus",
    "SetPrintPortMode", "SendRawDataControl", "SetRepairValueToNVRam", "InitializeNVM", "CheckNVMData",
    "MotorSpeedTest", "TestNVM", "ShadingCalibration", "GetLightStatus", "TruncateScanLength", "GetEOPStatusEx",
    "SlowDownScanSpeed", "SpeedUpScanSpeed", "SetGamma16BitTable", "GetRawDataInfo", "DoHousekeeping",
    "SetSpeedMode", "DoCalibration", "GetColorMatrix", "GetLCD_String", "SetLCD_String", "DetectOtherAccessories",
    "SetPowerSaveTime", "FlatbedTransLightSwitch", "ResetPushButton", "CheckPushButton", "LampOn", "LampOff",
    "TuneScanLength", "SwitchStrip", "WriteFlashRAMData", "ReadFlashRAMData", "ReadFlashRAMInfo", "ReadPushButton",
    "InitialButton", "GetADFStatus", "SetColorMatrix", "DetectFirmwareStatus", "SendAsicRegister", "ResetScanner",
    "DownLoadFirmware", "SetControlPanelParm", "GetControlPanelParm", "WriteAsicRegister", "ReadAsicRegister",
    "DoPaperFeed", "SetConvolution", "ReadCaliFormat", "ReadPRNURaw", "SaveFirmDebug", "DoCancel", "SendEdgeData",
    "ReadEdgeData", "SetMemberOfStructure", "ReadLcdInformation", "ReadAppList", "SendAppList",
    "SendApplistAndCheckSum", "SendApplistKey", "SendPrintableArea", "SetSimulatePushButton", "SendButtonID",
    "GetLCDText", "SendFinishCmd", "GetBackgroundRaster", "SetImageVerticalMag", "GetImageVerticalMag",
    "SetImgSkewDegree", "GetImgSkewDegree", "ReadPrintableArea", "SetAdjEdgeData", "GetAdjEdgeData",
    "ReadNVRAMData", "ReadNVRAM", "ReadMFPSetting", "SendLockStatus", "SendCopyControl", "CopyModeChange",
    "SendMFPBinding", "SendMFPPowerOFF", "SetNVRAMValue", "MFPReadFlashRAMInfo", "MFPReadFlashRAMData",
    "MFPWriteFlashRAMData", "ReadBackupInfo", "ReadBackupData", "SendBackupDataFinishedEvent",
    "SendControlRawData", "SendFaxBoardData", "GeneralOperation", "GetLastStatusCode",
    "SelectDevice",
    // exported data
    "pKSAPI_Driver", "blEndJob", "DeviceConfigurationArray", "gHalftoneTbl", "gHalftoneIndex", "szSavePath",
    "pContext", "dev_handle", "gAttachCount",
};

}  // namespace

TEST_F(FlatLibrary, ExportsTheFlatInterfaceAndNothingOfTheBackendsOtherNames) {
    // The library's own symbol table holds exactly the interface's names.
    std::set<std::string> exported;
    // Reads the symbol table from the file, because dlsym() can confirm a known name but cannot
    // reveal an unexpected one.
    for (const auto& symbol : DefinedDynamicSymbols(KSMFP_LIBRARY_PATH)) exported.insert(symbol.first);
    const std::set<std::string> expected(std::begin(kExported), std::end(kExported));
    // A set drops repeats, so one name listed twice would leave 118 instead of 119.
    EXPECT_EQ(expected.size(), 110u + 9u);  // no name listed twice
    // Equality works both ways: a lost export and an extra one both fail.
    EXPECT_EQ(exported, expected);
    for (const char* name : kExported) EXPECT_NE(dlsym(handle_, name), nullptr) << name;
    // A lookup through the handle also searches the libraries this one depends on, so these names
    // must not come from there either.
    for (const char* name : {"ReadScanEx2", "SetBatchScanParameter", "SendPowerOffTime", "SetPowerSavingTime",
                             "GetDeviceList", "DestroyDeviceList", "ResetCalibrationData",
                             "DoCalibrationData", "KSInitializeDriver"})
        EXPECT_EQ(dlsym(handle_, name), nullptr) << name;
}

TEST_F(FlatLibrary, DeviceTableEndsWithAZeroRow) {
    // A local picture of one table row: two 16-bit numbers, four bytes in all, which must match
    // the layout the library exports.
    struct Row {
        WORD vid, pid;
    };
    const Row* rows = static_cast<const Row*>(dlsym(handle_, "DeviceConfigurationArray"));
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows[0].vid, 0x3F10);
    EXPECT_EQ(rows[0].pid, 0x0210);
    EXPECT_EQ(rows[2].pid, 0x0212);
    // Three devices fill rows 0 to 2; a reader of the table stops at this zero row, so a new
    // device must go in before it.
    EXPECT_EQ(rows[3].pid, 0);
    const auto* table = static_cast<const unsigned char*>(dlsym(handle_, "gHalftoneTbl"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table[0], 127);  // the shared table's first threshold
}

TEST_F(FlatLibrary, WithoutADriverObject) {
    // Code 250 stands for the missing driver object, in both the long and the byte form.
    EXPECT_EQ(lastStatus(), 250);
    BYTE b = 0;
    EXPECT_TRUE(fn<decltype(GetScannerStatus)>("GetScannerStatus")(nullptr, nullptr, nullptr, &b));
    EXPECT_EQ(b, 250);
    EXPECT_FALSE(fn<decltype(TerminateDriver)>("TerminateDriver")());
    // Even a stub that needs no device fails here; once a driver object exists, the same call
    // returns TRUE.
    EXPECT_FALSE(fn<decltype(ReadEdgeData)>("ReadEdgeData")(nullptr, 0));
    EXPECT_FALSE(fn<decltype(InitializeScanner)>("InitializeScanner")());
    // Returns 0 without the object; the trace test gets 1 for the same arguments once it exists.
    EXPECT_EQ(fn<decltype(TuneScanLength)>("TuneScanLength")(0, 120, 1), 0u);
    // Has no result to check; the point is that it returns.
    fn<decltype(DoCancel)>("DoCancel")();
}

TEST_F(FlatLibrary, DeviceNotFound) {
    EXPECT_FALSE(fn<decltype(InitializeDriver)>("InitializeDriver")());
    // The start fails but leaves its driver object behind, which is what keeps the error codes for
    // the calls below. The symbol is the pointer variable itself, hence the extra step through its
    // address.
    EXPECT_NE(*static_cast<void**>(dlsym(handle_, "pKSAPI_Driver")), nullptr);

    long full;
    // Sets all the bytes, so that a write of half the variable would show in the comparison.
    std::memset(&full, 0xFF, sizeof full);
    EXPECT_TRUE(fn<decltype(GetScannerStatusEx)>("GetScannerStatusEx")(nullptr, nullptr, nullptr, &full));
    EXPECT_EQ(full, 2019);  // all eight bytes written
    EXPECT_EQ(lastStatus(), 0);  // read once
    BYTE b = 0;
    EXPECT_TRUE(fn<decltype(GetScannerStatus)>("GetScannerStatus")(nullptr, nullptr, nullptr, &b));
    EXPECT_EQ(b, 129);  // the byte error stays until it is read
    // A value that is neither the old error nor zero, so the check proves that the call wrote the
    // 0.
    b = 7;
    fn<decltype(GetScannerStatus)>("GetScannerStatus")(nullptr, nullptr, nullptr, &b);
    EXPECT_EQ(b, 0);

    // Calls after the failed start fail cleanly instead of reaching a device.
    EXPECT_FALSE(fn<decltype(InitializeScanner)>("InitializeScanner")());
    // The code was cleared by the earlier read, so this 2019 is set anew by the failed call, as
    // are the two below.
    EXPECT_EQ(lastStatus(), 2019);
    NVMDATA n;
    EXPECT_FALSE(fn<decltype(ReadNVMData)>("ReadNVMData")(&n));
    EXPECT_EQ(lastStatus(), 2019);
    EXPECT_FALSE(fn<decltype(ResetScanner)>("ResetScanner")(nullptr));
    EXPECT_EQ(lastStatus(), 2019);

    // Stubs answer as they do with a device.
    EXPECT_TRUE(fn<decltype(ReadEdgeData)>("ReadEdgeData")(nullptr, 0));
    EXPECT_TRUE(fn<decltype(SetAdjEdgeData)>("SetAdjEdgeData")(1, 2));
    // Not all stubs report success: this one returns FALSE and the next one 0.
    EXPECT_FALSE(fn<decltype(ReadNVRAMData)>("ReadNVRAMData")(0, 0, nullptr));
    EXPECT_EQ(fn<decltype(SwitchStrip)>("SwitchStrip")(1), 0u);
    EXPECT_TRUE(fn<decltype(StartScanJob)>("StartScanJob")());
    EXPECT_FALSE(fn<decltype(SetNVRAMValue)>("SetNVRAMValue")(nullptr, 6, 7));

    EXPECT_TRUE(fn<decltype(TerminateDriver)>("TerminateDriver")());
    // Ending the driver clears the exported pointer, and the status goes back to 250 as before the
    // start.
    EXPECT_EQ(*static_cast<void**>(dlsym(handle_, "pKSAPI_Driver")), nullptr);
    EXPECT_EQ(lastStatus(), 250);
}

TEST_F(FlatLibrary, TraceLinesOnEntryAndExit) {
    // The result is ignored, since the folder may exist already.
    mkdir("/tmp/DrvLog", 0700);
    // The process number keeps this run's log apart from that of another run.
    std::string folder = "/tmp/DrvLog/ksmfp_trace_" + std::to_string(getpid());
    mkdir(folder.c_str(), 0700);
    {
        // The inner block closes the file, so its text is written out before the library is
        // called.
        std::ofstream conf("/tmp/DrvLog/Debug.conf");
        conf << "DebugLevel 1\nSavePath " << folder << "\n";
    }
    EXPECT_FALSE(fn<decltype(InitializeDriver)>("InitializeDriver")());
    EXPECT_FALSE(fn<decltype(InitializeScanner)>("InitializeScanner")());
    // The result is kept without a check of its own, because the exit line compared below must
    // repeat this value.
    const BOOL reset = fn<decltype(ResetPushButton)>("ResetPushButton")();
    EXPECT_TRUE(fn<decltype(SetAdjEdgeData)>("SetAdjEdgeData")(1, 2));
    EXPECT_EQ(fn<decltype(TuneScanLength)>("TuneScanLength")(0, 120, 1), 1u);
    // The null buffer is harmless here, as the call fails for want of a device.
    EXPECT_FALSE(fn<decltype(GeneralOperation)>("GeneralOperation")(1, 2, 7, 1, nullptr));  // no device
    EXPECT_FALSE(fn<decltype(SetNVRAMValue)>("SetNVRAMValue")(nullptr, 0, 0x7));
    fn<decltype(DoCancel)>("DoCancel")();
    EXPECT_TRUE(fn<decltype(TerminateDriver)>("TerminateDriver")());
    // Removed as soon as the calls are done, so that a later driver start does not find tracing
    // switched on.
    unlink("/tmp/DrvLog/Debug.conf");

    std::ifstream in(folder + "/KG20Log.txt");
    std::stringstream ss;
    ss << in.rdbuf();
    std::string log = ss.str();
    // The lines are compared to the letter, with their double spaces and CR LF endings. The search
    // takes them anywhere in the log, so their order is not checked.
    for (const char* line : {"\t=> BOOL WINAPI InitializeDriver( void )\r\n",
                             "\t=> BOOL WINAPI SetAdjEdgeData( short LeadingEdge, short SideEdge)\r\n",
                             "\t<= BOOL WINAPI SetAdjEdgeData, ret=1\r\n",
                             "\tDWORD  WINAPI  TuneScanLength(WORD wDirection, WORD wLines, BYTE byPortion)\r\n",
                             "\t  wDirection=0, wLines=120, byPortion=1\r\n",
                             "\t=> BOOL WINAPI GeneralOperation Tag=2, dataType=7\r\n",
                             "\t=> BOOL WINAPI SetNVRAMValue( void* pBuffer, DWORD dwBufferSize, WORD wTag ) wTag = 0x7\r\n",
                             "\t  MFP Not Support this tags!!\r\n", "\t=> void WINAPI DoCancel( void )\r\n",
                             "\t<= void WINAPI DoCancel\r\n", "\t<= BOOL WINAPI TerminateDriver, ret=1\r\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    // The two calls whose exit lines repeat the "( void )" of their entry.
    EXPECT_NE(log.find("\t<= BOOL WINAPI InitializeScanner( void ), ret=0\r\n"), std::string::npos);
    EXPECT_NE(log.find("\t<= BOOL WINAPI ResetPushButton( void ), ret=" + std::to_string(reset) + "\r\n"),
              std::string::npos);
    // Without a device the start ends before its exit line.
    EXPECT_EQ(log.find("<= BOOL WINAPI InitializeDriver"), std::string::npos);
    // The log goes first, because rmdir() removes only an empty folder.
    unlink((folder + "/KG20Log.txt").c_str());
    rmdir(folder.c_str());
}
