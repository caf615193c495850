// The device blocks of the imprinter (SEND data types 0x202-0x20D, 0xB2).
// Every block begins with a 7-byte header: 00 00 01 and a big-endian DWORD
// holding the block's total length (1 in the 8-byte control block).
#ifndef KS_IMPRINTER_BLOCKS_H
#define KS_IMPRINTER_BLOCKS_H

#include <cstdint>
#include <ctime>
#include <vector>

#include "ksapi_peripherals.h"

constexpr uint16_t KS_IMPRINTER_STATUS_TYPE = 0x0200;
constexpr uint16_t KS_IMPRINTER_INFO_TYPE = 0x0201;
constexpr uint16_t KS_IMPRINTER_PARAMETER_TYPE = 0x0202;
constexpr uint16_t KS_IMPRINTER_CONTROL_TYPE = 0x0203;
constexpr uint16_t KS_IMPRINTER_DATE_TYPE = 0x0204;
constexpr uint16_t KS_IMPRINTER_COUNTER_TYPE = 0x0205;
constexpr uint16_t KS_IMPRINTER_IMAGE_TYPE = 0x0206;
constexpr uint16_t KS_IMPRINTER_DATE_TIME_TYPE = 0x0207;
constexpr uint16_t KS_IMPRINTER_HEAD_TYPE = 0x020C;
constexpr uint16_t KS_IMPRINTER_MOTOR_TYPE = 0x020D;
constexpr uint16_t KS_IMPRINTER_CHECK_TYPE = 0x00B2;

constexpr uint32_t KS_IMPRINTER_HEADER_SIZE = 7;
constexpr uint32_t KS_IMPRINTER_STATUS_SIZE = 71;
constexpr uint32_t KS_IMPRINTER_INFO_SIZE = 71;
constexpr uint32_t KS_IMPRINTER_PARAMETER_SIZE = 39;
constexpr uint32_t KS_IMPRINTER_SMALL_BLOCK_SIZE = 8;
constexpr uint32_t KS_IMPRINTER_DATE_TIME_SIZE = 14;
constexpr uint32_t KS_IMPRINTER_CHECK_SIZE = 9;
constexpr uint32_t KS_IMPRINTER_COUNTER_ITEMS = 10;
constexpr uint32_t KS_IMPRINTER_DATE_ITEMS = 6;

// Motor block commands.
constexpr uint8_t KS_MOTOR_START_PREFIRE = 1;
constexpr uint8_t KS_MOTOR_START = 5;
constexpr uint8_t KS_MOTOR_STOP_CHECK = 2;
constexpr uint8_t KS_MOTOR_STOP = 0;

// Control flags.
constexpr uint8_t KS_PRINT_IMAGE_FLAG = 0x01;
constexpr uint8_t KS_PRINT_COUNTER_FLAGS = 0x06;
constexpr uint8_t KS_PRINT_DATE_FLAG = 0x08;

typedef std::vector<uint8_t> KsImprinterBlock;

// A block of `payload` bytes after the header; empty when memory runs out.
// The total must fit the header's DWORD (the caller checks).
KsImprinterBlock NewImprinterBlock(uint64_t payload);

// The 8-byte blocks.
KsImprinterBlock ControlBlock(uint8_t flags);
KsImprinterBlock HeadBlock(bool enable);
KsImprinterBlock MotorBlock(uint8_t command);
// The 9-byte check block (00 00 01 00 09 00 00 00 00).
KsImprinterBlock CheckBlock();
// The date and time in `local` (year, month 1-12, day, hour, minute, second).
KsImprinterBlock DateTimeBlock(const struct tm& local);

// Text bytes of an item list: two per character of every item.
uint64_t ItemTextLength(const uint8_t* lengths, uint32_t count);
// Blocks built from the caller's settings. A null text gives zero text
// bytes of the same length. Empty when memory runs out.
KsImprinterBlock CounterBlock(const ImprinterParameter& p, const uint8_t* text);
KsImprinterBlock DateBlock(const ImprinterParameter& p, const uint8_t* text);
// `size` bytes of caller data after the header.
KsImprinterBlock DataBlock(const uint8_t* data, uint32_t size);

// The parameter block's values; a setting that is off contributes zeros.
struct KsImprinterPositions {
    uint32_t dwCounterStart;
    uint32_t dwCounterLength;
    uint32_t dwCounterY;
    uint32_t dwImageY;
    uint32_t dwDateY;
    uint8_t byCounterControl;
};
KsImprinterBlock ParameterBlock(const KsImprinterPositions& values);

#endif
