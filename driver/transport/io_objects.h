// The transport table: one row per kind of transport, each able to list the
// devices it can reach and to open one of them. Enumeration walks the rows
// in order until a row without a list function.
#ifndef KS_IO_OBJECTS_H
#define KS_IO_OBJECTS_H

#include <cstdint>

#include "transport/ks_device_information.h"

class IoObject;

// Returns an array allocated with new[] (released with delete[] when the
// count is not 0), or null and 0. Leaves no device open.
typedef void (*KsTransportListFn)(KsDrvDeviceInformation** list, uint32_t* count);
// Opens the device and returns its object, or null.
typedef IoObject* (*KsTransportCreateFn)(KsDrvDeviceInformation* record);

struct IoObjectsRow {
    KsTransportListFn GetDeviceList;
    KsTransportCreateFn Create;
};

extern const IoObjectsRow IoObjects[];

// The table enumeration uses: `IoObjects` unless a test put its own in place.
const IoObjectsRow* ActiveTransportTable();
// Replaces the table (null restores `IoObjects`); for tests that run the
// driver against scripted transports.
void SetTransportTable(const IoObjectsRow* table);

#endif
