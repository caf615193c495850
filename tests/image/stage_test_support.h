// Helpers for running one stage, or a chain, over small arrays.
#ifndef KS_STAGE_TEST_SUPPORT_H
#define KS_STAGE_TEST_SUPPORT_H

#include <cstdint>
#include <vector>

#include "image/chain/image_process.h"
#include "image/chain/image_process_parameters.h"

using Bytes = std::vector<BYTE>;

// A chain of one stage with the given parameter block, reset for a page.
template <class Block>
class OneStage {
public:
    OneStage(DWORD id, const Block& block) : m_block(block) {
        CImageProcess_InitializeParameter entry{id, &m_block};
        m_ok = m_chain.Initialize(1, &entry) && m_chain.Reset();
    }
    bool Ok() const { return m_ok; }
    INT Error() const { return m_chain.GetLastError(); }
    Bytes Run(const Bytes& in) {
        BYTE* out = nullptr;
        DWORD length = 0;
        m_processOk = m_chain.Process(in.data(), static_cast<DWORD>(in.size()), &out, &length);
        return Bytes(out, out + length);
    }
    bool LastRunOk() const { return m_processOk; }
    bool Reset() { return m_chain.Reset(); }
    CImageProcess& Chain() { return m_chain; }

private:
    Block m_block;
    CImageProcess m_chain;
    bool m_ok = false;
    bool m_processOk = false;
};

// A scaler block with the vertical ratio from the page lengths.
inline CImageProcess_Parameter_Scale Scale(DWORD srcW, DWORD srcL, DWORD dstW, DWORD dstL, DWORD bpp) {
    CImageProcess_Parameter_Scale p{};
    p.dwSrcWidth = srcW;
    p.dwSrcLength = srcL;
    p.dwDestWidth = dstW;
    p.dwDestLength = dstL;
    p.dwBitsPerPixel = bpp;
    return p;
}

// n bytes of varied values, the same for the same seed.
inline Bytes Noise(size_t n, uint32_t seed) {
    Bytes b(n);
    for (BYTE& v : b) {
        seed = seed * 1103515245u + 12345u;
        v = static_cast<BYTE>(seed >> 16);
    }
    return b;
}

inline Bytes Concat(const Bytes& a, const Bytes& b) {
    Bytes r = a;
    r.insert(r.end(), b.begin(), b.end());
    return r;
}

#endif
