// A small device description for in-process tests of the model layer: the
// inquiry bytes a ZOD50-like device sends, with setters for the bytes a test
// varies.
#ifndef KS_TEST_INQUIRY_FIXTURE_H
#define KS_TEST_INQUIRY_FIXTURE_H

#include <cstdint>
#include <cstring>
#include <vector>

#include "model/scanner.h"

struct InquiryFixture {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(KS_INQUIRY_DATA_SIZE, 0);
    uint8_t eat[7] = {};

    InquiryFixture()
    {
        bytes[2] = 2;
        Word(3, KS_INQUIRY_DATA_SIZE);
        Word(16, 300);       // base resolution
        Be24(24, 2550);      // widest scan, 1/300 inch
        Be24(51, 0x011897);  // line art, halftone, diffusion, grey 8, colour 24, dynamic, JPEG colour/grey
        Word(54, 0x00E4);    // flatbed, feeder front, duplex
        Word(56, 0x00F0);
        Word(58, 600);
        Word(60, 600);
        Word(62, 600);
        Word(94, 75);
        for (uint32_t i = 70; i <= 75; ++i)
            bytes[i] = 8;
        for (uint32_t i = 112; i <= 119; ++i)
            bytes[i] = 1;
        bytes[88] = 0x26;
        bytes[92] = 0x01;
        Word(66, 147);  // halftone list: 2 patterns, numbers 1 and 2
        bytes[147] = 2;
        bytes[148] = 1;
        bytes[149] = 2;
    }
    void Word(uint32_t at, uint16_t v)
    {
        bytes[at] = uint8_t(v >> 8);
        bytes[at + 1] = uint8_t(v);
    }
    void Be24(uint32_t at, uint32_t v)
    {
        bytes[at] = uint8_t(v >> 16);
        bytes[at + 1] = uint8_t(v >> 8);
        bytes[at + 2] = uint8_t(v);
    }
    void Load(CScanner& model) { model.SetInquiryData(bytes.data(), eat); }
};

// A scan request that the fixture device serves: A4 grey at 300 dpi from the
// feeder front.
inline SCANPARAMETER_UNION GreyRequest()
{
    SCANPARAMETER_UNION p;
    std::memset(static_cast<void*>(&p), 0, sizeof(p));
    p.Version = 200;
    p.Size = 116;
    p.BaseRes = 300;
    p.Width = 2552;
    p.Length = 3508;
    p.XRes = 300;
    p.YRes = 300;
    p.PixelNum = 2552;
    p.LineNum = 3508;
    p.BytesPerLine = 2552;
    p.ScanMode = 2;
    p.ScanMethod = 1;
    p.BitsPerPixel = 8;
    return p;
}

#endif
