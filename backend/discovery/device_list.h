// The two parallel device lists that discovery builds: SANE_Device for the
// frontend and SANE_Device_Ex with the model code and display name.
#ifndef KS_DEVICE_LIST_H
#define KS_DEVICE_LIST_H

#include <sane/sane.h>

#include <cstdint>

struct SANE_Device_Ex {
  SANE_String name;
  SANE_String vendor;
  SANE_String model;  // the model code: base name of the driver library
  SANE_String type;
  SANE_String display_model;
};

extern const SANE_Device** g_pDeviceList;
extern SANE_Device_Ex** g_pDeviceListEx;
extern uint32_t g_NumOfDevices;

struct DeviceTexts {
  const char* name;
  const char* vendor;
  const char* model;          // SANE_Device model
  const char* model_code;     // SANE_Device_Ex model
  const char* type;
  const char* display_model;
};

// Appends one device to both lists; false (lists unchanged) when memory runs out.
bool AppendDevice(const DeviceTexts& texts);
// Frees both lists and every string; the count becomes 0.
void FreeDeviceLists();

#endif
