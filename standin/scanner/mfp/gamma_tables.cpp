/*
 * Fills the gamma tables: identity at construction, then replacement of one whole table by
 * channel, where a channel above 3 is ignored.
 */
#include "gamma_tables.h"

#include "le_bytes.h"

namespace emu::mfp {

GammaTables::GammaTables() {
    for (auto& t : tables_)
        for (unsigned i = 0; i < 256; ++i) t[i] = static_cast<uint16_t>(i);
}

void GammaTables::set(unsigned channel, const uint8_t* table) {
    if (channel >= tables_.size()) return;
    for (unsigned i = 0; i < 256; ++i) tables_[channel][i] = getLe16(table + 2 * i);
}

}  // namespace emu::mfp
