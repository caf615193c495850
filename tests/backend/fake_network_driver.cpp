// A driver library of the newer interface for in-process tests of discovery
// and opening: one device, described by environment variables, whose every
// call is appended to the file KS_FAKE_DRIVER_LOG.
//   KS_FAKE_SERIAL       serial number of the non-volatile record
//   KS_FAKE_PIXEL_BOUND  pixel bound of all three modes (default 8)
//   KS_FAKE_FIRST_SCAN   0: the first-scan date is not set (default set)
//   KS_FAKE_ROLLER       roller count (default 500)
//   KS_FAKE_LISTED       0: the device list holds no network device (default 1)
//   KS_FAKE_BUSY         1: opening the device reports it busy (default 0)
//   KS_FAKE_REFUSE       "open" or "record": the device refuses the driver's
//                        commands at its start-up or at the record's read
//   KS_FAKE_CAPABILITY0  ScannerCapability0 of the ability record (default 0)
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ks_base_types.h"
#include "ksapi_records.h"

namespace {

void Record(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Record(const char* format, ...) {
  const char* path = std::getenv("KS_FAKE_DRIVER_LOG");
  if (!path) return;
  if (FILE* f = std::fopen(path, "a")) {
    va_list ap;
    va_start(ap, format);
    std::vfprintf(f, format, ap);
    va_end(ap);
    std::fputc('\n', f);
    std::fclose(f);
  }
}

long EnvNumber(const char* name, long fallback) {
  const char* v = std::getenv(name);
  return v ? std::strtol(v, nullptr, 0) : fallback;
}

bool Refuses(const char* step) {
  const char* v = std::getenv("KS_FAKE_REFUSE");
  return v && std::strcmp(v, step) == 0;
}

char g_model[] = "FAKE";
char g_firmware[] = "9.99";
DWORD g_roller = 0;

}  // namespace

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

FAKE_EXPORT long KSInitializeDriver(DWORD) {
  Record("KSInitializeDriver");
  g_roller = static_cast<DWORD>(EnvNumber("KS_FAKE_ROLLER", 500));
  return 0;
}
FAKE_EXPORT long KSTerminateDriver(DWORD) {
  Record("KSTerminateDriver");
  return 0;
}
FAKE_EXPORT long KSInitializeDevice(DWORD, char* target, DWORD* handle) {
  Record("KSInitializeDevice %s", target ? target : "null");
  if (EnvNumber("KS_FAKE_BUSY", 0)) return -2001;
  if (Refuses("open")) return -2005;
  if (target && !EnvNumber("KS_FAKE_LISTED", 1)) return -2019;  // the driver knows no such device
  *handle = 1;
  return 0;
}
// One network device with the non-volatile record's serial number, in one
// block that KSMemFree releases.
FAKE_EXPORT long KSGetDeviceList(DWORD, DEVLIST** list, DWORD* count) {
  Record("KSGetDeviceList");
  struct Block {
    DEVLIST head;
    DEVLIST_ENTRY entry;
    char name[256], vendor[64], model[64], serial[128], interface_name[10];
  };
  auto* b = static_cast<Block*>(std::calloc(1, sizeof(Block)));
  b->head.Version = 200;
  *count = 0;
  if (EnvNumber("KS_FAKE_LISTED", 1)) {
    std::snprintf(b->name, sizeof b->name, "tcpip:127.0.0.1:1");
    std::snprintf(b->vendor, sizeof b->vendor, "Maker");
    std::snprintf(b->model, sizeof b->model, "NetFake");
    const char* serial = std::getenv("KS_FAKE_SERIAL");
    std::snprintf(b->serial, sizeof b->serial, "%s", serial ? serial : "");
    std::snprintf(b->interface_name, sizeof b->interface_name, "virtual");
    b->entry = {b->name, b->vendor, b->model, b->serial, b->interface_name, 0x3F10, 0x0999, nullptr, nullptr};
    b->head.pFirst = &b->entry;
    *count = 1;
  }
  *list = &b->head;
  return 0;
}
FAKE_EXPORT long KSTerminateDevice(DWORD, DWORD*) {
  Record("KSTerminateDevice");
  return 0;
}
FAKE_EXPORT long KSGetDeviceAbility(DWORD, DWORD*, void** out) {
  Record("KSGetDeviceAbility");
  auto* a = static_cast<DEVICEABILITY_VER200*>(std::calloc(1, sizeof(DEVICEABILITY_VER200)));
  a->Version = 200;
  a->Size = sizeof(DEVICEABILITY_VER200);
  a->pModelName = g_model;
  a->pFWVersion = g_firmware;
  a->BaseRes = 300;
  a->OpticalRes = 600;
  a->FlatbedMaxWidth = a->ADFMaxWidth = 2550;
  a->FlatbedMaxLength = 3508;
  a->ADFMaxLength = 4200;
  a->DeviceType = 0x4 | 0x40;  // duplex feeder, no flatbed
  a->ScanMethod = 0x10 | 0x20 | 0x40;
  a->LongPageLengthIndex = 3;
  a->HalftoneNum = 2;
  const BYTE bound = static_cast<BYTE>(EnvNumber("KS_FAKE_PIXEL_BOUND", 8));
  a->LineartPixelBound = a->GrayPixelBound = a->ColorPixelBound = bound;
  a->ScannerCapability1 = 0x100000 | 0x20 | 0x40;  // vertical overscan, power saving, power off
  a->ScannerCapability0 = static_cast<DWORD>(EnvNumber("KS_FAKE_CAPABILITY0", 0));
  *out = a;
  return 0;
}
FAKE_EXPORT long KSReadNVMData(DWORD, DWORD*, void** out, DWORD tag) {
  Record("KSReadNVMData %u", tag);
  if (tag != 0 || !out || Refuses("record")) return -2005;
  auto* nvm = static_cast<NVMDATA_VER200*>(std::calloc(1, sizeof(NVMDATA_VER200)));
  nvm->Version = 200;
  nvm->Size = sizeof(NVMDATA_VER200);
  const char* serial = std::getenv("KS_FAKE_SERIAL");
  if (serial) std::memcpy(nvm->SN, serial, strnlen(serial, sizeof nvm->SN));
  nvm->RollerCount = g_roller;
  nvm->PadScanCount = 77;
  nvm->PowerSavingTime = 20;
  if (EnvNumber("KS_FAKE_FIRST_SCAN", 1)) {
    nvm->FirstScanYear = 2025;
    nvm->FirstScanMonth = 3;
    nvm->FirstScanDay = 4;
  }
  *out = nvm;
  return 0;
}
FAKE_EXPORT long KSWriteNVMData(DWORD, DWORD*, DWORD tag, DWORD type, void* data, DWORD) {
  DWORD value = 0;
  if (type == 3) std::memcpy(&value, data, 4);
  Record("KSWriteNVMData tag=%u type=%u value=%u", tag, type, value);
  if (tag == 5) g_roller = value;
  return 0;
}
FAKE_EXPORT long KSGeneralOperation(DWORD, DWORD*, BYTE operation, DWORD tag, DWORD type, DWORD count, void* data) {
  Record("KSGeneralOperation %u tag=%u type=%u count=%u", operation, tag, type, count);
  if (tag >= 1 && tag <= 4) {
    const WORD values[] = {0, 300, 150, 600, 60};  // head attach/truncate, tail attach/truncate
    std::memcpy(data, &values[tag], 2);
    return 0;
  }
  if (tag == 28 && count == 18) {
    const LONGPAGELENGTHINDEX table[3] = {{0, 15, 30000}, {0, 30, 60000}, {0, 60, 120000}};
    std::memcpy(data, table, sizeof table);
    return 0;
  }
  return -2005;
}
FAKE_EXPORT long KSMemFree(DWORD, void* block) {
  Record("KSMemFree");
  std::free(block);
  return 0;
}
