// Euclid's greatest common divisor and the least common multiple that the
// job's alignment rules use.
#ifndef KS_JOB_GCD_LCM_H
#define KS_JOB_GCD_LCM_H

#include <cstdint>

uint32_t GetGCD(uint32_t a, uint32_t b);
// (a / gcd(a, b)) x b; 0 when the divisor is 0.
uint32_t GetLCM(uint32_t a, uint32_t b);

#endif
