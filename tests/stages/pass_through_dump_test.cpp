// At log level 3 the image-processing stage of an infrared/ultraviolet job
// dumps the pages it passes on without a chain, one file a page.
#include <cstdio>
#include <string>

#include "../foundation/drvlog_fixture.h"
#include "log/driver_log.h"
#include "stage_fixture.h"
#include "stages/image_processing_thread.h"

namespace {

// The test's own log folder at level 3, where the page dumps go.
class DumpFolder : public DrvLogFixture {
public:
    void Start()
    {
        DrvLogFixture::SetUp();
        Configure(3, false);
        InitializeDbg(nullptr);
    }
    void Stop()
    {
        TerminateDbg();
        DrvLogFixture::TearDown();
    }
    std::string File(const std::string& name) const { return ReadFile(SaveDir() + "/" + name); }

private:
    void TestBody() override {}
};

class PassThroughDump : public StageFixture {
protected:
    void SetUp() override
    {
        StageFixture::SetUp();
        folder.Start();
    }
    void TearDown() override
    {
        folder.Stop();
        StageFixture::TearDown();
    }
    DumpFolder folder;
};

TEST_F(PassThroughDump, PagesWithoutAChainAreDumpedOneFileAPage)
{
    std::snprintf(item.DeviceInformation.szSerialNumber, sizeof(item.DeviceInformation.szSerialNumber), "SN7");
    // A normal page through the front chain, then its infrared and
    // ultraviolet pages, which have no chain here.
    IrUvProcessingInput(10);
    ASSERT_TRUE(Run(ImageProcesingThread));
    const std::vector<uint8_t> infrared = Bytes(8, 10), ultraviolet = Bytes(8, 20);
    EXPECT_EQ(folder.File("SN7-IPRawNome-002.raw"), std::string(infrared.begin(), infrared.end()));
    EXPECT_EQ(folder.File("SN7-IPRawNome-003.raw"), std::string(ultraviolet.begin(), ultraviolet.end()));
    EXPECT_EQ(folder.File("SN7-IPRawNome-001.raw"), "") << "the normal page went through its chain";
    EXPECT_EQ(folder.File("SN7-IPRaw00-001.raw").size(), 8u);
}

}  // namespace
