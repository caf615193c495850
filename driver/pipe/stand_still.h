// Whether a value that should move has stood still for a spell: the watches
// on pipe reads that wait for bytes which may never come use it to tell a
// slow stage from a stuck job.
#ifndef KS_PIPE_STAND_STILL_H
#define KS_PIPE_STAND_STILL_H

#include <chrono>

class StandStill {
public:
    // True once `value` has been the same at every look for `spell`. The
    // first look after a change (or after Reset) starts the spell.
    bool For(unsigned long long value, std::chrono::steady_clock::duration spell)
    {
        const auto now = std::chrono::steady_clock::now();
        if (!m_watching || value != m_last) {
            m_watching = true;
            m_last = value;
            m_since = now;
            return false;
        }
        return now - m_since >= spell;
    }
    // The value moved on or is not watched any more.
    void Reset() { m_watching = false; }

private:
    bool m_watching = false;
    unsigned long long m_last = 0;
    std::chrono::steady_clock::time_point m_since{};
};

#endif
