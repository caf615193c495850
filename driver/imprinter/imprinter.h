// The imprinter accessory of one device: what the last status and
// information reads found, the print settings the application gave, and
// the device blocks built from them. The imprinter is driven through the
// device's typed reads and sends (data types 0x200-0x20D); the callers
// bracket its operations with the device's lock.
#ifndef KS_IMPRINTER_H
#define KS_IMPRINTER_H

#include <cstdint>

#include "imprinter/imprinter_blocks.h"
#include "os/ks_obj.h"

class IoObject;

// The information block (data type 0x201) with its numbers in host order.
struct KS_Imprinter_Info_VER1 {
    uint8_t byData[KS_IMPRINTER_INFO_SIZE];
};

class CImprinter : public KSObj {
public:
    explicit CImprinter(IoObject* io);
    ~CImprinter();

    CImprinter(const CImprinter&) = delete;
    CImprinter& operator=(const CImprinter&) = delete;

    void ClearAllData();
    bool FindImprinter();
    bool CheckImprinterHead();
    bool EnableImprinterHead();
    bool DisableImprinterHead();
    bool StartImprinterMotor(bool prefire);
    bool StopImprinterMotor(bool check);
    bool GetImprinterInfo(KS_Imprinter_Info_VER1* out);
    bool InternalSetImprinterParameter();

    // Sends one block; false leaves the reason in the transport's status word.
    bool SendBlock(const KsImprinterBlock& block, uint16_t dataType);

    // What the status reads found; the printing-configured flag lasts from
    // a KSSetImprinterParameter that switched printing on to the job's stop.
    uint8_t byPresent;
    uint8_t byHeadPresent;
    uint8_t byPrintingConfigured;
    uint8_t byMotorRunning;
    // The print settings and the device blocks built from them.
    uint8_t byPrintingOn;
    uint8_t byCounterOn;
    uint8_t byImageOn;
    uint8_t byDateOn;
    uint8_t byDateFormat;
    uint8_t byMultiPageOn;
    uint32_t dwCounterStartValue;
    uint32_t dwCounterLength;
    uint32_t dwCounterYPosition;
    uint8_t byCounterControl;
    uint32_t dwImageYPosition;
    uint32_t dwDateYPosition;
    KsImprinterBlock MultiPageBlock;
    KsImprinterBlock CounterBlock;
    KsImprinterBlock ImageBlock;
    KsImprinterBlock DateBlock;
    IoObject* pIoObject;  // the device's transport, not owned
    uint8_t byStatus[KS_IMPRINTER_STATUS_SIZE];
    KS_Imprinter_Info_VER1 Information;

    // Switches printing and every print setting off (the printing-configured
    // flag stays) and frees the blocks.
    void ClearSettings();

private:
    bool ReadStatus();
    uint8_t ControlFlags() const;
    KsImprinterPositions Positions() const;
};

#endif
