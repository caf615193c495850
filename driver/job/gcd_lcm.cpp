/*
 * Computes divisor and multiple by repeated remainders.
 */
#include "job/gcd_lcm.h"

uint32_t GetGCD(uint32_t a, uint32_t b)
{
    while (b != 0) {
        const uint32_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

uint32_t GetLCM(uint32_t a, uint32_t b)
{
    const uint32_t g = GetGCD(a, b);
    // Dividing first keeps intermediates small: 4 and 6 give 2, then 12.
    return g == 0 ? 0 : (a / g) * b;
}
