// The model classes. Each differs from its base only in its traits (feature
// list, defaults, resolution rule, transform and gamma variants); the
// device table names the factory of the class a matching device gets.
#ifndef KS_MODEL_FAMILY_H
#define KS_MODEL_FAMILY_H

#include "model/model_traits.h"
#include "model/scanner.h"

class CModelScanner : public CScanner {
public:
    const KsModelTraits& Traits() const { return m_Traits; }

    int GetJPEGSizeBoundary() override;
    void GetDeMuxDuplexInformation(uint8_t* supported, uint32_t* value) override;
    int GetFlashRAMCCDType() override;
    void AdjustSendingGammaTable(uint8_t* table, uint8_t channel, uint32_t size,
                                 const SCANPARAMETER_UNION* parameters) override;
    void InitializeNewScanParameter() override;
    void InitializeImageVariables(void* deviceRecord) override;
    void InitializeBackgroundVariables(void* deviceRecord) override;
    // Sets the members the class gives its own defaults.
    void InitializeVariables();
    // Set by the transform when the device-side width has to be computed
    // again (resolution, mode or depth changed).
    bool WidthNeedsRealignment() const { return m_bRealignWidth; }

protected:
    explicit CModelScanner(const KsModelTraits& traits);

private:
    // Steps of the model transform.
    void ApplyResolutionStep();
    void ApplyDriverHalftoneStep();
    void ApplyInfraredUltravioletStep();
    // Returns the pixel boundary the step chose, or 0 when it chose none.
    uint32_t ApplyDeviceJpegStep();
    uint32_t ModelPixelBoundary() const;
    void RealignWidth(uint32_t boundary);
    // The stage lists of the infrared/ultraviolet classes.
    void BuildIRUVStageLists(void* deviceRecord);
    void BuildIRUVBackgroundList(void* deviceRecord);

    const KsModelTraits& m_Traits;
    bool m_bRealignWidth;
};

#define KS_DECLARE_MODEL(Class, Base)                                     \
    class Class : public Base {                                           \
    public:                                                               \
        Class();                                                          \
        static CScanner* Create();                                        \
                                                                          \
    protected:                                                            \
        explicit Class(const KsModelTraits& traits) : Base(traits) {}     \
    };

KS_DECLARE_MODEL(ZOD50, CModelScanner)
KS_DECLARE_MODEL(CKD10, ZOD50)
KS_DECLARE_MODEL(CKB40, ZOD50)
KS_DECLARE_MODEL(ZOD50_MarwickColorDrop, ZOD50)
KS_DECLARE_MODEL(CKB10_OneStackOfPaperPerJob, ZOD50)
KS_DECLARE_MODEL(CKA20, CModelScanner)
KS_DECLARE_MODEL(CKA20_DPI200with300X200, CKA20)
KS_DECLARE_MODEL(CKE10, CKA20_DPI200with300X200)
KS_DECLARE_MODEL(CKA60, CKA20_DPI200with300X200)
KS_DECLARE_MODEL(CKA60_DPI200with300X300, CKA20_DPI200with300X200)
KS_DECLARE_MODEL(CKA20_DPI300with300X200, CKA20)
KS_DECLARE_MODEL(CKA30, CKA20)
KS_DECLARE_MODEL(CKB20, CKA20)
KS_DECLARE_MODEL(CKA40, CKA20)
KS_DECLARE_MODEL(CKC10, CKA20)
KS_DECLARE_MODEL(CKC20, CModelScanner)
KS_DECLARE_MODEL(CKF10, CModelScanner)
KS_DECLARE_MODEL(CKF10_DPI300with200X200, CModelScanner)
KS_DECLARE_MODEL(CKD20, CModelScanner)
KS_DECLARE_MODEL(CKA10, CKD20)
KS_DECLARE_MODEL(CKA11, CModelScanner)

class CKE20 : public CKA11 {
public:
    CKE20();
    static CScanner* Create();
    // Stores inquiry data with the device JPEG abilities masked out of the
    // caller's buffer, without an extended ability table.
    bool SetInquiryData(uint8_t* inquiry);
    using CKA11::SetInquiryData;

protected:
    explicit CKE20(const KsModelTraits& traits) : CKA11(traits) {}
};

#undef KS_DECLARE_MODEL

// One row per class, for callers that pick a class by name.
struct KsModelFactoryRow {
    const char* name;
    CScanner* (*create)();
};
extern const KsModelFactoryRow KsModelFactories[];
extern const size_t KsModelFactoryCount;

#endif
