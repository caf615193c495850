/*
 * Ties the raw page dumps to the log level, so that callers need no check of their own; starting a
 * dump deletes the old file, which appending would otherwise extend.
 */
#include "stages/stage_dump.h"

#include <cstdio>

#include "log/driver_log.h"

namespace {

constexpr DWORD kDumpLevel = 3;

}  // namespace

bool StageDumpOn()
{
    return GetDebugLevel() >= kDumpLevel;
}

void StageDumpName(char* out, uint32_t size, const char* format, const char* serial, int a, int b)
{
    std::snprintf(out, size, format, serial, a, b);
}

void StageDumpStart(const char* name)
{
    if (StageDumpOn())
        DeleteDebugRawFile(name);
}

void StageDumpAppend(const char* name, const void* data, uint64_t length)
{
    if (StageDumpOn())
        AppendDebugRawFile(name, data, static_cast<DWORD>(length));
}
