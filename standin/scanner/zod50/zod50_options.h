// Everything that can be chosen about one emulated ZOD50: identity, inquiry
// profile, non-volatile record, pages, behaviour choices and faults. The
// launcher's "--device ZOD50,key=value,..." fills it through fromModelOptions.
#ifndef KS_SIM_ZOD50_OPTIONS_H
#define KS_SIM_ZOD50_OPTIONS_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pages/feature_sheet.h"
#include "pages/processing_sheets.h"
#include "zod50/fault_plan.h"
#include "usb_device_model.h"

namespace emu::zod {

enum class CalibrationMode {
    NotNeeded,  // the calibration information says "no calibration needed"
    Full,       // samples are read and gains sent
};

enum class PageEndReport {
    EndOfPage,  // 80 04
    EndOfData,  // 80 22
    EndOfScan,  // 80 26
};

enum class PageKind { Test, Text, Book, Note };

struct Zod50Options {
    std::string serial = "ZOD50EMU0001";
    // Inquiry profile file; empty takes the built-in ZOD50 profile.
    std::string profilePath;
    // Bytes laid over the profile after loading: {offset, bytes}.
    std::vector<std::pair<size_t, std::vector<uint8_t>>> inquiryPatches;
    // Base resolution the inquiry reports, its areas restated in it; 0 keeps the profile's.
    uint16_t baseResolution = 0;
    bool imprinter = false;           // sets inquiry byte 97 bit 2 and answers the imprinter
    bool printerInterface = false;    // a printer interface before the scanner interface
    uint8_t scannerInterfaceClass = 0xFF;  // class of the scanner interface (7: printer)
    bool interruptEndpoint = true;    // the scanner interface has its interrupt-in endpoint
    int nvmVersion = 2;               // 1 (132-byte record) or 2 (262-byte record)
    std::string nvmFile;              // persisted here when not empty
    // Pages: a stack of generated test sheets or image files per side.
    unsigned sheets = 3;
    bool printedBothSides = true;     // rear sides carry the test page too
    std::string frontImage, rearImage;  // PNM (P5/P6) or JPEG; empty = test page
    uint32_t paperColour = 0xF0E0C0;  // background of the generated page, 0xRRGGBB
    SheetFeatures features;           // sheets that show the image library's clean-up features
    ProcessingSheets processing;      // a printed halftone, rules through the writing, a darkening paper
    uint32_t sheetWidth = 2480;       // 1/300 inch (A4)
    uint32_t sheetLength = 3508;
    bool flatbedLoaded = true;        // a document lies on the flatbed
    // Generated sheets for the image processing: the kind of page, a turn
    // of the sheet on the feeder or glass (degrees clockwise, backing
    // around it), a turn of the content by quarter turns, and documents at
    // given places on the glass.
    PageKind pageKind = PageKind::Test;
    int32_t noteStamp = -1;  // the note's stamp colour 0xRRGGBB; -1 none
    double skewDegrees = 0;
    int contentQuarters = 0;
    struct Document {
        uint32_t width, length, cx, cy;  // 1/300 inch; the centre on the glass
        double degrees;
    };
    std::vector<Document> documents;
    int duplexMode = -1;              // -1: 0 for raw jobs, 6 for JPEG jobs
    uint16_t demultiplexLines = 1;
    CalibrationMode calibration = CalibrationMode::NotNeeded;
    unsigned deviceCalibrationPasses = 1;
    PageEndReport pageEnd = PageEndReport::EndOfPage;
    // Raw front sides end a file (end of data) after this many lines and go
    // on with the rest of the page; 0 never.
    uint32_t endOfFileLines = 0;
    uint32_t rearEndOfFileLines = 0;  // the same for rear sides streamed on their own (not in mode 6)
    uint8_t pressedButton = 0;        // a button pressed at power-on (1-based; 0 none)
    uint8_t panelSelection = 0;       // the panel's answer to the multi-feed question (0 none yet)
    uint16_t ctrlId = 0;              // 0: learn it from the first command of a session
    FaultPlan faults;
    std::string tracePath;            // protocol trace file; empty for none

    // Throws std::invalid_argument naming a key it does not know or a bad value.
    static Zod50Options fromModelOptions(const ModelOptions& options);
    // One line per key for --help.
    static std::string help();
};

}  // namespace emu::zod

#endif
