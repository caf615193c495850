// Raw page dumps of the stage threads in the log folder, written only at
// log level 3 and above. Every name begins with the device serial number.
#ifndef KS_STAGES_STAGE_DUMP_H
#define KS_STAGES_STAGE_DUMP_H

#include <cstdint>

bool StageDumpOn();
// Formats the file name ("%s" first, for the serial) into a fixed buffer.
void StageDumpName(char* out, uint32_t size, const char* format, const char* serial, int a, int b = 0);
void StageDumpStart(const char* name);
void StageDumpAppend(const char* name, const void* data, uint64_t length);

#endif
