// The gamma reshaping two model classes apply to each table just before it
// is sent: a linear stretch that makes every input of `high` or more white,
// a brightness offset and an optional power curve.
#ifndef KS_SPECIAL_GAMMA_H
#define KS_SPECIAL_GAMMA_H

#include <cstdint>

void MakeSpecialGamma(const uint8_t* source, uint8_t* destination, double gamma, int offset, int base, int high,
                      int low);

#endif
