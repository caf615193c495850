// A device record with real pipes and chains around one stage thread: the
// test writes the input packet streams, runs the thread to its end and
// reads what it wrote. A guard aborts the pipes of a thread that does not
// end, so that a hang fails the test instead of blocking the suite.
#ifndef KS_TEST_STAGES_STAGE_FIXTURE_H
#define KS_TEST_STAGES_STAGE_FIXTURE_H

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "image/chain/image_process.h"
#include "image/chain/image_process_parameters.h"
#include "model/scanner.h"
#include "os/ks_thread.h"
#include "pipe/ext_pipe.h"
#include "pipe/pipe_packet.h"
#include "registry/scanner_item.h"

// One packet as Drain rebuilds it: data holds exactly h.dwSize bytes and stays empty when the
// header announces no payload.
struct Packet {
    PipePacketHeader h;
    std::vector<uint8_t> data;
};

// Both size fields get the same value. Nothing compares it with the bytes that Put writes
// afterwards, so the caller must pass the true payload length, or Drain will split the stream in
// the wrong places.
inline PipePacketHeader Header(uint32_t type, uint32_t size = 0)
{
    PipePacketHeader h = MakePacketHeader(type);
    h.dwSize = h.dwEffectiveSize = size;
    return h;
}

inline PipePacketHeader Release(bool finished)
{
    PipePacketHeader h = Header(KS_PACKET_RELEASE_UNIT);
    h.blJobFinished = finished ? 1 : 0;
    return h;
}

// Fields without a parameter stay zero from the memset, while the first 64 entries of both tables
// become 1.
inline std::vector<uint8_t> InfoPayload(uint32_t width, uint32_t height, uint32_t size, uint32_t bpl)
{
    PipeImageInformation info;
    std::memset(&info, 0, sizeof(info));
    info.dwImageWidth = width;
    info.dwImageHeight = height;
    info.dwImageSize = size;
    info.dwBytesPerLine = bpl;
    for (int i = 0; i < 64; ++i)
        info.byLuminanceQuant[i] = info.byChrominanceQuant[i] = 1;
    std::vector<uint8_t> out(sizeof(info));
    std::memcpy(out.data(), &info, sizeof(info));
    return out;
}

// The page-information fields a test checks, unpacked.
struct InfoFields {
    uint32_t dwImageWidth, dwImageHeight, dwImageSize, dwBytesPerLine, dwImageScanMode;
};

// A payload of any other length gives all zeros, so a test that expects real dimensions fails on
// its comparison instead of reading past the data.
inline InfoFields InfoOf(const Packet& p)
{
    PipeImageInformation info;
    std::memset(&info, 0, sizeof(info));
    if (p.data.size() == sizeof(info))
        std::memcpy(&info, p.data.data(), sizeof(info));
    return InfoFields{info.dwImageWidth, info.dwImageHeight, info.dwImageSize, info.dwBytesPerLine,
                      info.dwImageScanMode};
}

// The fixture owns the model, pipes and chains, while item holds only raw pointers to them. A test
// fills the slots and the request first, then puts the input, calls Run and drains the output.
class StageFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InternalInitializeItem(&item));
        Model({});
        item.Resources.dwTransferSize = 4096;
        item.Resources.dwJpegStripSize = 65536;
    }

    // The scanner pointer is cleared before the item is deleted because the model belongs to the
    // fixture, which frees it later with its other members.
    void TearDown() override
    {
        for (std::unique_ptr<CImageProcess>& c : chains)
            c.reset();
        item.pScanner = nullptr;
        InternalDeleteItem(&item);
    }

    // Replaces the whole scanner, so parameters set through an earlier Request are lost; call this
    // first. The terminator is appended here, so callers list only real features, and Model({})
    // yields a list of the terminator alone.
    void Model(std::vector<Device_Features> features)
    {
        features.push_back(KS_FEATURE_LIST_END);
        featureList = features;
        model = std::make_unique<CScanner>(featureList.data());
        item.pScanner = model.get();
    }

    // Pipes are held through unique_ptr, so growth of the vector leaves the addresses in the slots
    // valid. Being in this vector is also what lets the guard in Run abort a pipe.
    CExtPipe* Pipe(int slot)
    {
        pipes.push_back(std::make_unique<CExtPipe>(KsPipeLimits{2, 0x10000000}, 0, 0x1000000));
        item.Resources.pPipe[slot] = pipes.back().get();
        return pipes.back().get();
    }
    // Copies the current pointer, so the other slot must be filled already, and a later Pipe call
    // on it does not change this one.
    void Share(int slot, int other) { item.Resources.pPipe[slot] = item.Resources.pPipe[other]; }

    void Request(const SCANPARAMETER_UNION& a, const SCANPARAMETER_UNION& d)
    {
        model->SetAPScanParameter(&a);
        // Assigned second, so d is what stands, whatever the call before it left there.
        model->DeviceParameters() = d;
    }

    // A chain of one stage with a pixel count (pass-through or colour to grey).
    void Chain(int slot, DWORD stage, DWORD pixels)
    {
        auto chain = std::make_unique<CImageProcess>();
        // The three weights add up to 1.0, so equal colour values keep their level as grey.
        CImageProcess_Parameter_ColorToGray grey{pixels, 0.299, 0.587, 0.114, 0};
        CImageProcess_Parameter_NoProcessing none{pixels};
        CImageProcess_InitializeParameter entry{stage, stage == KS_STAGE_C24_TO_G8 ? static_cast<void*>(&grey)
                                                                                   : static_cast<void*>(&none)};
        // A failed assertion returns from this helper only, before the slot is set; the test body
        // itself carries on.
        ASSERT_TRUE(chain->Initialize(1, &entry));
        item.Resources.pChain[slot] = chain.get();
        chains.push_back(std::move(chain));
    }

    // A chain whose build failed (a stage the function table does not
    // have): every Process of it fails.
    void BrokenChain(int slot, DWORD pixels)
    {
        auto chain = std::make_unique<CImageProcess>();
        CImageProcess_Parameter_NoProcessing none{pixels};
        CImageProcess_InitializeParameter entry{0x7777, &none};
        EXPECT_FALSE(chain->Initialize(1, &entry));
        item.Resources.pChain[slot] = chain.get();
        chains.push_back(std::move(chain));
    }

    // An infrared/ultraviolet job's processing input as the splitter leaves
    // it: a normal colour page of 2 lines of 4 pixels, then its infrared and
    // ultraviolet pages of one byte a pixel; page n's bytes count up from
    // `start` · n. The front chain turns colour into grey.
    void IrUvProcessingInput(uint8_t start = 0);

    void Put(int slot, PipePacketHeader h, const std::vector<uint8_t>& payload = {})
    {
        CExtPipe* p = item.Resources.pPipe[slot];
        ASSERT_TRUE(p->Write(KS_PACKET_HEADER_SIZE, reinterpret_cast<const unsigned char*>(&h)));
        if (!payload.empty())
            ASSERT_TRUE(p->Write(uint32_t(payload.size()), payload.data()));
    }
    void PutBare(int slot, const std::vector<uint8_t>& bytes)
    {
        ASSERT_TRUE(item.Resources.pPipe[slot]->Write(uint32_t(bytes.size()), bytes.data()));
    }

    // Runs the thread until it ends; false when it had to be stopped.
    bool Run(KsThreadRoutine routine, int seconds = 60)
    {
        KsThreadHandle h;
        InitialInvalidKsThread(&h);
        uint32_t id = 0;
        std::mutex m;
        std::condition_variable cv;
        bool done = false, hung = false;
        std::thread guard([&] {
            std::unique_lock<std::mutex> lock(m);
            // The predicate covers a stage that ends before the guard starts waiting: done is
            // already true, and the missed notification does no harm.
            if (!cv.wait_for(lock, std::chrono::seconds(seconds), [&] { return done; })) {
                hung = true;
                // Aborting the pipes is the only means used to end the stage: WaitKsThread below
                // returns once the routine leaves its pipe calls and ends.
                for (auto& p : pipes)
                    p->Abort();
            }
        });
        EXPECT_TRUE(CreateKsThread(&h, routine, &item, &id));
        WaitKsThread(&h);
        DestroyKsThread(&h);
        {
            std::lock_guard<std::mutex> lock(m);
            done = true;
        }
        cv.notify_all();
        // The join comes before hung is read, so the guard can no longer write it.
        guard.join();
        return !hung;
    }

    // Meant for use after Run, when nothing more is being written. It reads a header, then as many
    // bytes as its dwSize says, until less than a header is left.
    std::vector<Packet> Drain(int slot)
    {
        CExtPipe* p = item.Resources.pPipe[slot];
        // Without this, a header announcing more bytes than the pipe holds could block the test;
        // now the read fails and is reported.
        p->SetNoWait(true);
        std::vector<Packet> out;
        while (p->DataSize() >= KS_PACKET_HEADER_SIZE) {
            Packet k;
            p->Read(KS_PACKET_HEADER_SIZE, reinterpret_cast<unsigned char*>(&k.h));
            k.data.resize(k.h.dwSize);
            if (k.h.dwSize != 0 && !p->Read(k.h.dwSize, k.data.data())) {
                ADD_FAILURE() << "packet payload missing";
                break;
            }
            out.push_back(std::move(k));
        }
        EXPECT_EQ(p->DataSize(), 0) << "bytes left after the last packet";
        return out;
    }
    std::vector<uint8_t> DrainBare(int slot)
    {
        CExtPipe* p = item.Resources.pPipe[slot];
        std::vector<uint8_t> out(size_t(p->DataSize()));
        if (!out.empty())
            p->Read(uint32_t(out.size()), out.data());
        return out;
    }

    static std::vector<uint32_t> Types(const std::vector<Packet>& packets)
    {
        std::vector<uint32_t> t;
        for (const Packet& p : packets)
            t.push_back(p.h.dwPacketType);
        return t;
    }

    CScannerManagerScannerItem item;
    std::vector<Device_Features> featureList;
    // Declared after featureList and so destroyed before it, which keeps the list alive as long as
    // the scanner that was given its address.
    std::unique_ptr<CScanner> model;
    std::vector<std::unique_ptr<CExtPipe>> pipes;
    std::vector<std::unique_ptr<CImageProcess>> chains;
};

inline SCANPARAMETER_UNION Req(uint32_t mode, uint8_t bits, uint32_t pixels, uint32_t lines = 100,
                               uint16_t method = 1)
{
    SCANPARAMETER_UNION p;
    std::memset(&p, 0, sizeof(p));
    p.Version = 200;
    p.ScanMode = mode;
    p.BitsPerPixel = bits;
    p.PixelNum = pixels;
    p.LineNum = lines;
    // Integer division: 4 pixels of 24 bits give 12 bytes, and one-bit widths should be multiples
    // of 8.
    p.BytesPerLine = pixels * bits / 8;
    p.ScanMethod = method;
    p.XRes = p.YRes = 300;
    return p;
}

// Values wrap at 256: eight bytes from 250 run 250 to 255, then 0 and 1.
inline std::vector<uint8_t> Bytes(size_t n, uint8_t start = 0)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(start + i);
    return v;
}

inline void StageFixture::IrUvProcessingInput(uint8_t start)
{
    item.Job.dwIRUV = 1;
    Pipe(KS_PIPE_IMAGE_IN_FRONT);
    Pipe(KS_PIPE_IMAGE_OUT_FRONT);
    Request(Req(4, 24, 4), Req(4, 24, 4));
    Chain(KS_CHAIN_FRONT, KS_STAGE_C24_TO_G8, 4);
    const int in = KS_PIPE_IMAGE_IN_FRONT;
    for (int page = 0; page < 3; ++page) {
        // Two lines of 4 pixels take 24 bytes at three bytes a pixel and 8 at one.
        const uint32_t size = page == 0 ? 24 : 8;
        // With start 100 the pages begin at 0, 100 and 200; with the default 0 they all begin at
        // 0.
        Put(in, Header(KS_PACKET_IMAGE_DATA, size), Bytes(size, uint8_t(start * page)));
        // Each page has two lines, so half its size is the line length: 12 bytes for colour, 4 for
        // the others.
        Put(in, Header(KS_PACKET_PAGE_INFO, KS_PAGE_INFO_SIZE), InfoPayload(4, 2, size, size / 2));
        Put(in, Header(KS_PACKET_END_OF_PAGE));
        // Only the third page's release marks the job finished.
        Put(in, Release(page == 2));
    }
}

#endif
