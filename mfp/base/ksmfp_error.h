// The exception that carries every failure of ksmfp from where it happens to
// the public operation that reports it: a status code and a description.
#ifndef KSMFP_ERROR_H
#define KSMFP_ERROR_H

#include <cstdint>

class KSMFP_Error {
public:
    KSMFP_Error(const char* file, int line, std::uint32_t code, const char* text);
    KSMFP_Error(std::uint32_t code, const char* text);

    std::uint32_t getErrorStatusCode() const { return m_dwErrorStatusCode; }
    // Copies the 256-character description.
    void getErrorDescription(char* dst) const;
    const char* description() const { return m_szErrorDescription; }

private:
    void store(std::uint32_t code, const char* text);

    std::uint32_t m_dwErrorStatusCode = 0;
    char m_szErrorDescription[256] = {0};
};

#define KSMFP_THROW(code, text) throw KSMFP_Error(__FILE__, __LINE__, (code), (text))

#endif
