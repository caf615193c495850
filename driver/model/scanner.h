// The scanner-model base: what the driver knows about one device and its
// current request (inquiry data, extended ability table, non-volatile
// record, application and device scan parameters, hardware image
// processing of both sides, duplex settings, feature bitmap and the three
// image-stage lists). A model class overrides the places where models
// differ.
#ifndef KS_SCANNER_H
#define KS_SCANNER_H

#include <cstddef>
#include <cstdint>

#include "model/device_features.h"
#include "model/stage_list.h"
#include "os/ks_obj.h"
#include "records/scan_parameter_union.h"

struct KS_WindowDataSet_VER2;

constexpr uint32_t KS_INQUIRY_DATA_SIZE = 1157;
constexpr uint32_t KS_NVM_V1_SIZE = 132;
constexpr uint32_t KS_NVM_V2_SIZE = 261;
constexpr size_t KS_FEATURE_BITMAP_BYTES = 9;
constexpr uint32_t KS_BASE_TRANSFER_SIZE = 0x10000;
constexpr uint32_t KS_MODEL_TRANSFER_SIZE = 0x40000;

union KS_InquiryData_UNION {
    uint8_t byData[KS_INQUIRY_DATA_SIZE];
};

#pragma pack(push, 1)
struct KS_InquiryData_VER2_EAT {
    uint32_t dwHead;
    uint16_t wSlaveOpticalRes;
    uint8_t byFlags;
};
#pragma pack(pop)
static_assert(sizeof(KS_InquiryData_VER2_EAT) == 7, "extended ability table is 7 bytes");

typedef uint32_t DeviceDuplexMode;
typedef uint32_t DeviceDuplexMultiFeedStyle;

class CScanner : public KSObj {
public:
    CScanner();
    explicit CScanner(const Device_Features* list);
    // Virtual although the registry deletes models through this base, so that
    // a model's own clean-up always runs.
    virtual ~CScanner();

    CScanner(const CScanner&) = delete;
    CScanner& operator=(const CScanner&) = delete;

    virtual bool SetInquiryData(const uint8_t* inquiry, const uint8_t* table);
    virtual void GetImageProcessVariable(uint32_t index, uint32_t* count, CImageProcess_InitializeParameter** list);
    virtual void GetIRUVImageProcessVariable(uint32_t* count, CImageProcess_InitializeParameter** list);
    virtual void SetQualityMode(bool mode);
    virtual int GetJPEGSizeBoundary();
    virtual uint32_t GetTransferSize();
    virtual bool GetFeature(Device_Features feature);
    virtual uint8_t GetQualityMode();
    virtual bool IsQ9EOPStyle();
    virtual int GetLineBoundary();
    virtual DeviceDuplexMultiFeedStyle GetDuplexMultiFeedStyle();
    virtual void SetDuplexMultiFeedStyle(DeviceDuplexMultiFeedStyle style);
    virtual void SetDeMuxDuplex(uint16_t value);
    virtual void GetDeMuxDuplexInformation(uint8_t* supported, uint32_t* value);
    virtual void SetDuplexMode(DeviceDuplexMode mode);
    virtual DeviceDuplexMode GetDuplexMode();
    virtual int GetFlashRAMCCDType();
    virtual void AdjustSendingGammaTable(uint8_t* table, uint8_t channel, uint32_t size,
                                         const SCANPARAMETER_UNION* parameters);
    virtual void InitializeNewScanParameter();
    virtual void InitializeImageVariables(void* deviceRecord);
    virtual void InitializeBackgroundVariables(void* deviceRecord);

    void GetInquiryData(KS_InquiryData_UNION* out) const;
    void GetInquiryDataEAT(KS_InquiryData_VER2_EAT* out) const;
    // Bytes of the stored inquiry data that came from the device.
    uint32_t GetInquiryLength() const { return m_dwInquiryLength; }
    const uint8_t* InquiryBytes() const { return m_Inquiry.byData; }
    const uint8_t* EatBytes() const { return reinterpret_cast<const uint8_t*>(&m_EAT); }
    bool SetNVMData(const uint8_t* data, uint8_t version, uint16_t length);
    uint8_t GetNVMVersion() const { return m_byNVMVersion; }
    void SetAPScanParameter(const SCANPARAMETER_UNION* parameters);
    void GetAPScanParameter(SCANPARAMETER_UNION* parameters) const;
    void GetNewScanParameter(SCANPARAMETER_UNION* parameters) const;
    void SetAPHWImageProcParm(const HWIMAGEPROCPARAMETER_UNION* parameters, int side);
    void GetAPHWImageProcParm(HWIMAGEPROCPARAMETER_UNION* parameters, int index) const;
    void TransformScanParameter(void* deviceRecord);
    // The SET WINDOW data of the device parameters, or of explicit ones.
    void GetWindowDescriptor(void* deviceRecord, KS_WindowDataSet_VER2* window);
    void GetWindowDescriptor(void* deviceRecord, KS_WindowDataSet_VER2* window, const SCANPARAMETER_UNION* parameters);
    int GetPixelBoundaryFWSide(void* deviceRecord, const SCANPARAMETER_UNION* parameters);
    int GetPixelBoundaryAPSide(void* deviceRecord, const SCANPARAMETER_UNION* parameters);

    // Direct access for the job engine and the model transforms.
    SCANPARAMETER_UNION& DeviceParameters() { return m_NewScanParameter; }
    const SCANPARAMETER_UNION& AppParameters() const { return m_APScanParameter; }
    uint8_t& HWProcessFlag(int index) { return m_byHWProcessFlag[index]; }
    uint8_t& ResizeFlag() { return m_byResize; }
    uint32_t& LeftCrop() { return m_dwLeftCrop; }
    uint32_t& RightCrop() { return m_dwRightCrop; }
    uint32_t& TopCrop() { return m_dwTopCrop; }
    uint32_t& DeviceLineCount() { return m_dwDeviceLineCount; }
    uint32_t& RequestedLength() { return m_dwRequestedLength; }
    uint32_t& AddedLines() { return m_dwAddedLines; }
    uint8_t& CalibrationDataFlag() { return m_byCalibrationData; }
    uint8_t* StageParameterBlock() { return m_pStageParameters; }
    KsStageList& MainStageList() { return m_MainStages; }
    KsStageList& BackgroundStageList() { return m_BackgroundStages; }
    KsStageList& IRUVStageList() { return m_IRUVStages; }

protected:
    void InitObject(const Device_Features* list);
    // The pixel boundary byte for one mode and depth (0 counts as 1).
    int PixelBoundaryForMode(uint32_t scanMode, uint8_t bitsPerPixel) const;
    uint8_t InquiryByte(uint32_t offset) const;
    // Transform steps shared by the base and the model transforms.
    void StartDeviceParameters();
    void CorrectBackgroundLines();
    void AlignDeviceLines();
    void StoreAlignedLines();
    // Stage-list builders of the base (main and background lists).
    void BuildMainStageList(void* deviceRecord);
    void BuildBackgroundStageList(void* deviceRecord);
    // Pixels of a background line the device delivers, at its boundary.
    uint32_t BackgroundWidth(void* deviceRecord);

    KS_InquiryData_UNION m_Inquiry;
    KS_InquiryData_VER2_EAT m_EAT;
    uint32_t m_dwInquiryLength;
    uint8_t m_byNVMVersion;
    uint8_t m_byNVMVer1[KS_NVM_V1_SIZE];
    uint8_t m_byNVMVer2[KS_NVM_V2_SIZE];
    SCANPARAMETER_UNION m_APScanParameter;
    SCANPARAMETER_UNION m_NewScanParameter;
    uint8_t m_byHWProcessFlag[2];
    HWIMAGEPROCPARAMETER_UNION m_HWImageProc[2];
    uint8_t m_byQualityMode;
    uint8_t m_bySpare[2];
    uint8_t m_byQ9EOP;
    uint8_t m_bySpare2;
    uint32_t m_dwTransferSize;
    uint32_t m_dwDeviceLineCount;
    uint32_t m_dwRequestedLength;
    uint32_t m_dwAddedLines;
    uint8_t m_byResize;
    DeviceDuplexMode m_DuplexMode;
    uint16_t m_wDeMuxDuplex;
    DeviceDuplexMultiFeedStyle m_DuplexMultiFeedStyle;
    uint8_t* m_pStageParameters;
    KsStageList m_MainStages;
    KsStageList m_BackgroundStages;
    KsStageList m_IRUVStages;
    uint32_t m_dwSpare[2];
    uint32_t m_dwLeftCrop;
    uint32_t m_dwRightCrop;
    uint32_t m_dwTopCrop;
    uint8_t* m_pFeatures;
    uint8_t m_byCalibrationData;
};

#endif
