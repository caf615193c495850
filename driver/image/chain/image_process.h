// CImageProcess: the staged line-image processor.
//
// A chain is described as a list of stage entries (stage id and parameter
// block). Initialize builds the chain once through the function table; then
// blocks of whole lines are pushed through all stages in order, each stage
// writing into an output buffer of its own. Buffers only grow, so a page in
// steady state allocates nothing.
#ifndef KS_IMAGE_PROCESS_H
#define KS_IMAGE_PROCESS_H

#include <cstdint>

#include "image/chain/image_process_stage_ids.h"
#include "ks_base_types.h"
#include "model/stage_parameter.h"

// State a stage's Init creates; the chain deletes it after the stage's
// Terminate.
class CImageProcess_StagePrivate {
public:
    virtual ~CImageProcess_StagePrivate() = default;
};

// The one argument of every stage operation.
struct CImageProcess_StageInformation {
    void* pParameter;                          // this stage's block in the parameter copy
    CImageProcess_StagePrivate* pPrivateData;  // made by Init, owned by the chain
    DWORD dwInputLength;
    const BYTE* pInput;
    DWORD dwOutputCapacity;
    DWORD dwOutputLength;
    BYTE* pOutput;            // 16-byte aligned inside the allocation
    BYTE* pOutputAllocation;  // owned by the chain
    INT lError;               // 0, or the stage's failure code
};

typedef void (*CImageProcess_StageOperation)(CImageProcess_StageInformation*);

struct CImageProcess_FunctionTableRow {
    DWORD dwStageId;
    DWORD dwParameterSize;
    CImageProcess_StageOperation Init;
    CImageProcess_StageOperation Reset;
    CImageProcess_StageOperation Do;
    CImageProcess_StageOperation Terminate;  // may be null
};

extern const CImageProcess_FunctionTableRow CImageProcess_FunctionTable[];

class CImageProcess {
public:
    CImageProcess() = default;
    ~CImageProcess();
    CImageProcess(const CImageProcess&) = delete;
    CImageProcess& operator=(const CImageProcess&) = delete;

    bool Initialize(DWORD stageCount, const CImageProcess_InitializeParameter* list);
    bool Reset();
    bool Process(const BYTE* input, DWORD inputLength, BYTE** output, DWORD* outputLength);
    bool GetStageResult(DWORD stageIndex, DWORD* length, BYTE** data) const;

    INT GetLastError() const { return m_lLastError; }
    DWORD GetStageCount() const { return m_dwStageCount; }

    // Makes sure the stage's output can hold `needed` bytes (plus slack);
    // false with the stage error set when it cannot.
    static bool ResizeStageBuffer(CImageProcess_StageInformation* stage, uint64_t needed);

    // Stage operations, one group per row of the function table.
    static void EmptyOperation(CImageProcess_StageInformation* stage);

    static void DoC24ToC48(CImageProcess_StageInformation* stage);
    static void DoG8ToG16(CImageProcess_StageInformation* stage);

    static void InitColorToGray(CImageProcess_StageInformation* stage);
    static void DoC24ToG16(CImageProcess_StageInformation* stage);
    static void DoC24ToG8(CImageProcess_StageInformation* stage);

    static void InitG8ToLineart(CImageProcess_StageInformation* stage);
    static void ResetG8ToLineart(CImageProcess_StageInformation* stage);
    static void DoG8ToLineart(CImageProcess_StageInformation* stage);

    static void InitG8ToHalftone(CImageProcess_StageInformation* stage);
    static void ResetG8ToHalftone(CImageProcess_StageInformation* stage);
    static void DoG8ToHalftone(CImageProcess_StageInformation* stage);

    static void InitG8ToErrorDiffusion(CImageProcess_StageInformation* stage);
    static void ResetG8ToErrorDiffusion(CImageProcess_StageInformation* stage);
    static void DoG8ToErrorDiffusion(CImageProcess_StageInformation* stage);
    static void TerminateG8ToErrorDiffusion(CImageProcess_StageInformation* stage);

    static void InitQ9YCCToC24(CImageProcess_StageInformation* stage);
    static void DoQ9YCCToC24(CImageProcess_StageInformation* stage);

    static void InitC24ToQ9YCC(CImageProcess_StageInformation* stage);
    static void DoC24ToQ9YCC(CImageProcess_StageInformation* stage);

    static void InitKH20ColorPack(CImageProcess_StageInformation* stage);
    static void DoKH20ColorPack(CImageProcess_StageInformation* stage);

    static void InitBiLinearScale(CImageProcess_StageInformation* stage);
    static void ResetBiLinearScale(CImageProcess_StageInformation* stage);
    static void DoBiLinearScale(CImageProcess_StageInformation* stage);
    static void TerminateBiLinearScale(CImageProcess_StageInformation* stage);

    static void InitNearestScale(CImageProcess_StageInformation* stage);
    static void ResetNearestScale(CImageProcess_StageInformation* stage);
    static void DoNearestScale(CImageProcess_StageInformation* stage);
    static void TerminateNearestScale(CImageProcess_StageInformation* stage);

    static void InitHighQualityScaleUp(CImageProcess_StageInformation* stage);
    static void DoHighQualityScaleUp(CImageProcess_StageInformation* stage);

    static void InitCutImage(CImageProcess_StageInformation* stage);
    static void ResetCutImage(CImageProcess_StageInformation* stage);
    static void DoCutImage(CImageProcess_StageInformation* stage);
    static void TerminateCutImage(CImageProcess_StageInformation* stage);

    static void InitLineDifference(CImageProcess_StageInformation* stage);
    static void ResetLineDifference(CImageProcess_StageInformation* stage);
    static void DoLineDifference(CImageProcess_StageInformation* stage);
    static void TerminateLineDifference(CImageProcess_StageInformation* stage);

    static void InitBackgroundColorUnpack(CImageProcess_StageInformation* stage);
    static void DoBackgroundColorUnpack(CImageProcess_StageInformation* stage);

    static void InitSWGamma(CImageProcess_StageInformation* stage);
    static void DoSWGamma(CImageProcess_StageInformation* stage);

    static void InitTolvaYCC422ToC24(CImageProcess_StageInformation* stage);
    static void DoTolvaYCC422ToC24(CImageProcess_StageInformation* stage);

    static void InitTolvaYCC422ToTrueGray(CImageProcess_StageInformation* stage);
    static void DoTolvaYCC422ToTrueGray(CImageProcess_StageInformation* stage);

    static void InitTolvaCisPack(CImageProcess_StageInformation* stage);
    static void DoTolvaCisPack(CImageProcess_StageInformation* stage);

    static void InitKH10RgbCisPack(CImageProcess_StageInformation* stage);
    static void DoKH10RgbCisPack(CImageProcess_StageInformation* stage);

    static void InitHorizontalMirror(CImageProcess_StageInformation* stage);
    static void DoHorizontalMirror(CImageProcess_StageInformation* stage);

    static void InitLeftRightPadding(CImageProcess_StageInformation* stage);
    static void DoLeftRightPadding(CImageProcess_StageInformation* stage);

    static void InitModifyWidth(CImageProcess_StageInformation* stage);
    static void DoModifyWidth(CImageProcess_StageInformation* stage);

    static void DoNoProcessing(CImageProcess_StageInformation* stage);

private:
    bool Fail(INT code);
    bool Build(DWORD stageCount, const CImageProcess_InitializeParameter* list);
    bool LookUpStages(const CImageProcess_InitializeParameter* list, uint64_t* parameterBytes);
    bool CopyParametersAndInitStages(const CImageProcess_InitializeParameter* list);
    void ReleaseStages();

    DWORD m_dwStageCount = 0;
    CImageProcess_StageInformation* m_pStages = nullptr;
    BYTE* m_pParameterCopy = nullptr;
    DWORD* m_pTableIndex = nullptr;
    INT m_lLastError = 0;
    DWORD m_dwInitialisedStages = 0;  // stages whose Init ran
    bool m_bInitializeCalled = false;
    INT m_lInitializeError = 0;  // the failed build's error; 0 after a good build
};

// Debug dump of a stage list: every stage's name and parameter fields.
void DumpImageProcessVariables(int level, DWORD count, const CImageProcess_InitializeParameter* list);

// Appends one formatted message to "C:\CImageDebug.txt" in the current
// folder (a hand-debugging aid; nothing calls it).
void TRACE(const char* format, ...) __attribute__((format(printf, 1, 2)));

#endif
