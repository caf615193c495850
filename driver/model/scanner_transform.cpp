// The job-start transform hooks of the model base: the device request starts
// as the application's request with the working values reset; the stage
// lists start empty.
#include <cstring>

#include "model/scanner.h"

void CScanner::TransformScanParameter(void* deviceRecord)
{
    InitializeNewScanParameter();
    InitializeImageVariables(deviceRecord);
    InitializeBackgroundVariables(deviceRecord);
}

void CScanner::InitializeNewScanParameter()
{
    std::memcpy(&m_NewScanParameter, &m_APScanParameter, sizeof(m_NewScanParameter));
    m_dwDeviceLineCount = m_NewScanParameter.LineNum;
    m_dwRequestedLength = m_NewScanParameter.Length;
    m_dwAddedLines = 0;
    m_dwLeftCrop = 0;
    m_dwRightCrop = 0;
}

void CScanner::InitializeImageVariables(void*)
{
    std::memset(&m_MainStages, 0, sizeof(m_MainStages));
}

void CScanner::InitializeBackgroundVariables(void*)
{
    std::memset(&m_BackgroundStages, 0, sizeof(m_BackgroundStages));
}
