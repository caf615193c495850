// One found device as a transport's enumeration describes it. The record is
// zero-filled before it is filled, so every text is terminated.
#ifndef KS_DEVICE_INFORMATION_H
#define KS_DEVICE_INFORMATION_H

#include <cstdint>

#include "transport/link_types.h"

struct KsDrvUsbIdentity {
    uint16_t wVID;
    uint16_t wPID;
};

struct KsDrvDualUsbIdentity {
    uint16_t wVID;
    uint16_t wPID;
    uint16_t wVID2;
    uint16_t wPID2;
};

struct KsDrvScsiIdentity {
    char szScsiVendor[8];
    char szScsiProduct[24];
};

struct KsDrvTcpipIdentity {
    uint32_t dwAddress;  // IPv4, first octet in the lowest byte
    uint16_t wPort;
};

union KsDrvInformationBlock {
    KsDrvUsbIdentity USB;
    KsDrvDualUsbIdentity DualUSB;
    KsDrvScsiIdentity SCSI;
    KsDrvTcpipIdentity TCPIP;
    uint8_t byRaw[128];
};
static_assert(sizeof(KsDrvInformationBlock) == 128, "identity block is 128 bytes");

struct KsDrvDeviceInformation {
    char szDeviceName[256];       // target identifier, filled by the device table
    char szVendorName[64];
    char szModelName[64];
    char szSerialNumber[128];     // empty: any serial matches
    char szRawSerialNumber[128];  // as the device gave it
    KsDrvInformationBlock InformationBlock;
    uint32_t LinkType;
    uint16_t wReserved;
    char szLinkAddress[16];       // network link: peer address as dotted text
    uint16_t wLinkPort;
    uint8_t byBulkInEndpoint;
    uint8_t byBulkOutEndpoint;
    uint8_t byInterruptInEndpoint;
    uint32_t dwBulkMaxTransferSize;
    uint8_t byHeldElsewhere;      // USB: another process holds the device's interface
    uint8_t byReserved1[31];
    char szLockName[256];         // local companion-service transport only
    uint8_t byReserved2[64];
};

#endif
