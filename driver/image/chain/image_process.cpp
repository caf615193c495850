// The chain machinery of the line-image processor: building a chain from a
// stage list, per-page reset, pushing blocks through the stages and the
// growth of the stage output buffers.
#include "image/chain/image_process.h"

#include <cstring>
#include <new>

#include "image/chain/image_process_function_table.h"
#include "image/chain/stage_status.h"

namespace {

// Output buffers carry slack past the needed bytes so that stages may write
// whole words at a line's end, and are aligned for vector loads.
constexpr uint64_t kOutputSlack = 32;
constexpr uintptr_t kOutputAlignment = 16;
// Parameter blocks are placed at multiples of this inside the one copy, so
// that blocks holding doubles stay naturally aligned.
constexpr uint64_t kParameterAlignment = 8;

uint64_t AlignUp(uint64_t value, uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

}  // namespace

CImageProcess::~CImageProcess() {
    ReleaseStages();
}

bool CImageProcess::Fail(INT code) {
    m_lLastError = code;
    return false;
}

void CImageProcess::ReleaseStages() {
    // Only stages whose Init ran are terminated and freed; a stage whose Init
    // failed has run its Init and may hold partial state.
    for (DWORD i = 0; i < m_dwInitialisedStages; ++i) {
        CImageProcess_StageInformation* stage = &m_pStages[i];
        const CImageProcess_FunctionTableRow& row = CImageProcess_FunctionTable[m_pTableIndex[i]];
        if (row.Terminate != nullptr) {
            row.Terminate(stage);
        }
        delete stage->pPrivateData;
        delete[] stage->pOutputAllocation;
        stage->pPrivateData = nullptr;
        stage->pOutputAllocation = nullptr;
    }
    m_dwInitialisedStages = 0;
    delete[] m_pStages;
    delete[] m_pParameterCopy;
    delete[] m_pTableIndex;
    m_pStages = nullptr;
    m_pParameterCopy = nullptr;
    m_pTableIndex = nullptr;
}

bool CImageProcess::LookUpStages(const CImageProcess_InitializeParameter* list, uint64_t* parameterBytes) {
    uint64_t sum = 0;
    for (DWORD i = 0; i < m_dwStageCount; ++i) {
        const int row = FindFunctionTableRow(list[i].dwStageId);
        if (row < 0 || list[i].pParameter == nullptr) {
            return Fail(kStageErrorParameter);
        }
        m_pTableIndex[i] = static_cast<DWORD>(row);
        sum = AlignUp(sum, kParameterAlignment) + CImageProcess_FunctionTable[row].dwParameterSize;
    }
    *parameterBytes = sum;
    return true;
}

bool CImageProcess::CopyParametersAndInitStages(const CImageProcess_InitializeParameter* list) {
    uint64_t offset = 0;
    for (DWORD i = 0; i < m_dwStageCount; ++i) {
        const CImageProcess_FunctionTableRow& row = CImageProcess_FunctionTable[m_pTableIndex[i]];
        CImageProcess_StageInformation* stage = &m_pStages[i];
        *stage = CImageProcess_StageInformation{};
        offset = AlignUp(offset, kParameterAlignment);
        stage->pParameter = m_pParameterCopy + offset;
        std::memcpy(stage->pParameter, list[i].pParameter, row.dwParameterSize);
        offset += row.dwParameterSize;
        m_dwInitialisedStages = i + 1;
        row.Init(stage);
        if (stage->lError != 0) {
            return Fail(stage->lError);
        }
    }
    return true;
}

bool CImageProcess::Initialize(DWORD stageCount, const CImageProcess_InitializeParameter* list) {
    const bool first = !m_bInitializeCalled;
    const bool ok = Build(stageCount, list);
    if (!ok && first) {
        // Remembered so that neither Reset nor Process runs a chain whose
        // build failed (a failed Init leaves its stage without its state).
        m_lInitializeError = m_lLastError != 0 ? m_lLastError : kStageErrorParameter;
    }
    return ok;
}

bool CImageProcess::Build(DWORD stageCount, const CImageProcess_InitializeParameter* list) {
    if (m_bInitializeCalled) {
        // A chain is built once; a second build would leak the first.
        return Fail(kStageErrorParameter);
    }
    m_bInitializeCalled = true;
    if (stageCount == 0) {
        return true;
    }
    if (list == nullptr) {
        return Fail(kStageErrorParameter);
    }
    m_pStages = new (std::nothrow) CImageProcess_StageInformation[stageCount]();
    m_pTableIndex = new (std::nothrow) DWORD[stageCount]();
    if (m_pStages == nullptr || m_pTableIndex == nullptr) {
        return Fail(kStageErrorMemory);
    }
    m_dwStageCount = stageCount;
    uint64_t parameterBytes = 0;
    if (!LookUpStages(list, &parameterBytes)) {
        return false;
    }
    m_pParameterCopy = new (std::nothrow) BYTE[parameterBytes == 0 ? 1 : parameterBytes];
    if (m_pParameterCopy == nullptr) {
        return Fail(kStageErrorMemory);
    }
    return CopyParametersAndInitStages(list);
}

bool CImageProcess::Reset() {
    if (m_lInitializeError != 0) {
        return Fail(m_lInitializeError);
    }
    for (DWORD i = 0; i < m_dwInitialisedStages; ++i) {
        CImageProcess_StageInformation* stage = &m_pStages[i];
        stage->lError = 0;
        CImageProcess_FunctionTable[m_pTableIndex[i]].Reset(stage);
        if (stage->lError != 0) {
            return Fail(stage->lError);
        }
    }
    return true;
}

bool CImageProcess::Process(const BYTE* input, DWORD inputLength, BYTE** output, DWORD* outputLength) {
    if (output == nullptr || outputLength == nullptr) {
        return Fail(kStageErrorParameter);
    }
    *output = nullptr;
    *outputLength = 0;
    if (m_lInitializeError != 0) {
        return Fail(m_lInitializeError);
    }
    if (m_dwInitialisedStages != m_dwStageCount || (input == nullptr && inputLength != 0)) {
        // A chain whose build failed is not run.
        return Fail(kStageErrorParameter);
    }
    const BYTE* data = input;
    DWORD length = inputLength;
    for (DWORD i = 0; i < m_dwStageCount; ++i) {
        CImageProcess_StageInformation* stage = &m_pStages[i];
        stage->lError = 0;
        stage->pInput = data;
        stage->dwInputLength = length;
        stage->dwOutputLength = 0;
        CImageProcess_FunctionTable[m_pTableIndex[i]].Do(stage);
        if (stage->lError != 0) {
            return Fail(stage->lError);
        }
        data = stage->pOutput;
        length = stage->dwOutputLength;
    }
    *output = const_cast<BYTE*>(data);
    *outputLength = length;
    return true;
}

bool CImageProcess::GetStageResult(DWORD stageIndex, DWORD* length, BYTE** data) const {
    if (length != nullptr) {
        *length = 0;
    }
    if (data != nullptr) {
        *data = nullptr;
    }
    if (stageIndex >= m_dwStageCount || stageIndex >= m_dwInitialisedStages || length == nullptr ||
        data == nullptr || m_pStages[stageIndex].lError != 0) {
        return false;
    }
    *length = m_pStages[stageIndex].dwOutputLength;
    *data = m_pStages[stageIndex].pOutput;
    return true;
}

bool CImageProcess::ResizeStageBuffer(CImageProcess_StageInformation* stage, uint64_t needed) {
    const uint64_t required = needed + kOutputSlack;
    if (needed > 0xFFFFFFFFull - kOutputSlack) {
        stage->lError = kStageErrorMemory;
        return false;
    }
    if (stage->pOutputAllocation != nullptr && stage->dwOutputCapacity >= required) {
        return true;
    }
    delete[] stage->pOutputAllocation;
    stage->pOutputAllocation = nullptr;
    stage->pOutput = nullptr;
    stage->dwOutputCapacity = 0;
    BYTE* allocation = new (std::nothrow) BYTE[required];
    if (allocation == nullptr) {
        stage->lError = kStageErrorMemory;
        return false;
    }
    const uintptr_t address = reinterpret_cast<uintptr_t>(allocation);
    const uintptr_t aligned = (address + kOutputAlignment - 1) & ~(kOutputAlignment - 1);
    stage->pOutputAllocation = allocation;
    stage->pOutput = allocation + (aligned - address);
    stage->dwOutputCapacity = static_cast<DWORD>(required);
    return true;
}

void CImageProcess::EmptyOperation(CImageProcess_StageInformation*) {}
