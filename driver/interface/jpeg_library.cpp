/*
 * Runs one shared JPEG wrapper; a failed initialisation goes through StopJpegLibrary, which nulls
 * the pointer so that a later start can try again.
 */
#include "interface/jpeg_library.h"

#include <new>

#include "jpeg_wrapper/pictavo.h"

bool StartJpegLibrary()
{
    // A repeated driver start keeps the library that already runs.
    if (pPictavo != nullptr)
        return true;
    pPictavo = new (std::nothrow) CPictavo();
    if (pPictavo == nullptr)
        return false;
    if (!pPictavo->Initialize()) {
        StopJpegLibrary();
        return false;
    }
    return true;
}

void StopJpegLibrary()
{
    if (pPictavo == nullptr)
        return;
    pPictavo->Terminate();
    delete pPictavo;
    pPictavo = nullptr;
}
