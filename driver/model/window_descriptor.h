// The SET WINDOW data: 96 bytes, every multi-byte field big-endian, built
// from one device-side scan request. Lengths travel in 1/300 inch.
#ifndef KS_WINDOW_DESCRIPTOR_H
#define KS_WINDOW_DESCRIPTOR_H

#include <cstdint>

constexpr uint32_t KS_WINDOW_SIZE = 96;
constexpr uint16_t KS_WINDOW_VERSION = 2;
constexpr uint16_t KS_WINDOW_BASE_RESOLUTION = 300;

struct KS_WindowDataSet_VER2 {
    uint8_t byData[KS_WINDOW_SIZE];
};
static_assert(sizeof(KS_WindowDataSet_VER2) == KS_WINDOW_SIZE, "the window is 96 bytes");

// Byte offsets of the window fields.
enum KsWindowOffset : uint32_t {
    KS_WIN_CTRL_ID = 0,
    KS_WIN_VERSION = 2,
    KS_WIN_LENGTH = 3,
    KS_WIN_BASE_RES = 5,
    KS_WIN_LEFT = 7,
    KS_WIN_TOP = 11,
    KS_WIN_WIDTH = 15,
    KS_WIN_HEIGHT = 19,
    KS_WIN_XRES = 23,
    KS_WIN_YRES = 25,
    KS_WIN_PIXELS = 27,
    KS_WIN_LINES = 31,
    KS_WIN_BYTES_PER_LINE = 35,
    KS_WIN_IMAGE_TYPE = 39,
    KS_WIN_SCAN_METHOD = 43,
    KS_WIN_FORMAT = 45,
    KS_WIN_SUB_FORMAT = 46,
    KS_WIN_COMPRESSION = 47,
    KS_WIN_CONTRAST = 50,
    KS_WIN_BRIGHTNESS = 51,
    KS_WIN_DITHER = 52,
    KS_WIN_HIGHLIGHT = 53,
    KS_WIN_SHADOW = 54,
    KS_WIN_SPEED_FILTER_INVERT = 55,
    KS_WIN_THRESHOLD = 56,
    KS_WIN_JOB_PAGES = 57,
    KS_WIN_BACKGROUND_LINES = 59,
    KS_WIN_FEED_LENGTH = 60,
    KS_WIN_FEEDER_0 = 62,
    KS_WIN_FEEDER_1 = 63,
    KS_WIN_FEEDER_2 = 64,
    KS_WIN_THIN_PAPER = 65,
    KS_WIN_LCD = 66,
    KS_WIN_ULTRASONIC = 68,
    KS_WIN_DYNAMIC_THRESHOLD = 70,
};

struct SCANPARAMETER_UNION;

// Fills the window from the parameters; ctrlId goes into bytes 0-1.
void BuildWindowDescriptor(KS_WindowDataSet_VER2* window, const SCANPARAMETER_UNION& p, uint16_t ctrlId);

// The pieces of the window that depend on tables (exposed for tests).
uint32_t WindowImageType(uint32_t scanMode, uint8_t bitsPerPixel);
void WindowTransferFormat(uint32_t scanMode, uint16_t ctrlMode, uint16_t compression, uint8_t* format,
                          uint8_t* subFormat, uint8_t* compressionByte);
void WindowFeederBytes(uint32_t extParam0, uint16_t ctrlMode, uint8_t out[3]);

#endif
