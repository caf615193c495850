/*
 * Builds the exception object: both constructors go through one routine that logs the code and
 * text and keeps a bounded copy for the handler to read.
 */
#include "base/ksmfp_error.h"

#include <cstring>

#include "os/debug.h"

KSMFP_Error::KSMFP_Error(const char* file, int line, std::uint32_t code, const char* text) {
    KSMFP_LOG("__FILE__=%s\n__LINE__=%d\n", file, line);
    store(code, text);
}

KSMFP_Error::KSMFP_Error(std::uint32_t code, const char* text) { store(code, text); }

void KSMFP_Error::store(std::uint32_t code, const char* text) {
    KSMFP_LOG("create KSMFP_Error()\n{\ndwErrorStatusCode=%d,\npszErrorDescription=%s\n}\n",
              static_cast<int>(code), text ? text : "");
    m_dwErrorStatusCode = code;
    // A null text leaves the zero-filled description empty; a longer one is cut to 255 characters.
    if (text) std::strncpy(m_szErrorDescription, text, sizeof m_szErrorDescription - 1);
    m_szErrorDescription[sizeof m_szErrorDescription - 1] = '\0';
}

void KSMFP_Error::getErrorDescription(char* dst) const {
    std::memcpy(dst, m_szErrorDescription, sizeof m_szErrorDescription);
}
