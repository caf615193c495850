// Helpers for running one stage, or a chain, over small arrays.
#ifndef KS_STAGE_TEST_SUPPORT_H
#define KS_STAGE_TEST_SUPPORT_H

#include <cstdint>
#include <vector>

#include "image/image_process.h"
#include "image/image_process_parameters.h"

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

inline Bytes Concat(const Bytes& a, const Bytes& b) {
    Bytes r = a;
    r.insert(r.end(), b.begin(), b.end());
    return r;
}

#endif
