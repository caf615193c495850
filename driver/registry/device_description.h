// One row of the device table: which devices a model class serves. The same
// class knows the text forms of a device's target identifier.
#ifndef KS_DEVICE_DESCRIPTION_H
#define KS_DEVICE_DESCRIPTION_H

#include <cstddef>
#include <cstdint>

#include "transport/ks_device_information.h"

class CScanner;
typedef CScanner* (*KsModelFactory)();

constexpr size_t KS_TARGET_ID_SIZE = 256;
constexpr size_t KS_ROW_NAME_SIZE = 64;
constexpr size_t KS_ROW_IDENTITY_SIZE = 128;
constexpr size_t KS_ROW_SERIAL_SIZE = 128;
constexpr size_t KS_ROW_VENDOR_TEXT_SIZE = 8;

class CDeviceDescription {
public:
    CDeviceDescription();
    CDeviceDescription(uint32_t linkType, const char* name, KsModelFactory factory, uint16_t vid, uint16_t pid);
    CDeviceDescription(uint32_t linkType, const char* name, KsModelFactory factory, uint16_t vid, uint16_t pid,
                       uint16_t vid2, uint16_t pid2);
    CDeviceDescription(uint32_t linkType, const char* name, KsModelFactory factory, const char* vendor,
                       const char* product);
    // Parses a target identifier ("usb:0x3F10:0x0150:SERIAL" and the other forms).
    explicit CDeviceDescription(const char* targetId);

    bool CheckMatch(const KsDrvDeviceInformation* device) const;
    bool CheckMatch(const CDeviceDescription* other) const;
    // Writes a short description; returns its length (0 for a null buffer).
    int GetDescriptionString(char* out, size_t outSize) const;
    // Writes the device's target identifier into its szDeviceName.
    static void FillDeviceName(KsDrvDeviceInformation* device);

    uint32_t LinkType() const { return m_dwLinkType; }
    KsModelFactory Factory() const { return m_pFactory; }
    const char* Name() const { return m_szName; }
    const char* Serial() const { return m_szSerial; }
    uint16_t Vid() const;
    uint16_t Pid() const;
    uint16_t Vid2() const;
    uint16_t Pid2() const;
    const char* VendorText() const { return reinterpret_cast<const char*>(m_byIdentity); }
    const char* ProductText() const { return reinterpret_cast<const char*>(m_byIdentity + KS_ROW_VENDOR_TEXT_SIZE); }

private:
    void Clear(const char* name);
    void SetUsbIds(uint16_t vid, uint16_t pid, uint16_t vid2, uint16_t pid2);
    void SetTexts(const char* vendor, const char* product);
    void ParseTargetId(const char* text);

    char m_szName[KS_ROW_NAME_SIZE];
    uint8_t m_byIdentity[KS_ROW_IDENTITY_SIZE];
    char m_szSerial[KS_ROW_SERIAL_SIZE];
    uint32_t m_dwLinkType;
    KsModelFactory m_pFactory;
};

#endif
