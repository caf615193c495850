// The driver log: one text log "KSDrv.txt" in the folder named by
// "/tmp/DrvLog/Debug.conf", written directly (one append per line) or
// through a ring buffer that a dedicated thread drains into the file.
//
// Level 1 carries the entry and exit trace lines and main events, level 2
// details; raw page dumps are written only from level 3. A line whose level
// is off is not formatted.
#ifndef KS_LOG_DRIVER_LOG_H
#define KS_LOG_DRIVER_LOG_H

#include <cstdint>

#include "ks_base_types.h"

#define KS_DEBUG_CONF_PATH "/tmp/DrvLog/Debug.conf"
#define KS_DEFAULT_SAVE_PATH "/tmp/DrvLog/"
#define KS_LOG_FILE_NAME "KSDrv.txt"

// Starts the log once per process (until TerminateDbg): reads the
// configuration, builds the paths, creates the writer and writes the start
// banner. The argument is ignored.
void InitializeDbg(void* unused);
// Stops the writer (the ring is drained to the file first). Later lines are
// still appended directly to the same file at the same level.
void TerminateDbg();

void DbgPrintf(DWORD level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Hex dump in lines of 16 bytes: "%04x : " then "%02x " per byte.
void DbgDump(DWORD level, const void* data, DWORD length);

// Thread columns indent the lines of registered pipeline threads.
bool DbgNewThread(uint64_t threadId);
bool DbgDelThread(uint64_t threadId);

// Raw files in the log folder (save path + name), written only when the
// job engine's level asks for them.
void AppendDebugRawFile(const char* fileName, const void* data, DWORD length);
void DeleteDebugRawFile(const char* fileName);

// Folder of the driver library, from /proc/self/maps, ending with "/".
// Returns the length of the text, 0 when not found, or the length that
// would be needed (more than `size`) when the folder does not fit; the
// buffer then holds an empty text.
DWORD GetLLDFilePathLinux(char* buffer, DWORD size);

// Processor time used by the process, in milliseconds.
double MyGetTickCount();

// The five-line start banner at level 1.
void DumpSystemEnvironmentToLog();

// The configured level and folder (ending with "/").
DWORD GetDebugLevel();
const char* GetDebugSavePath();

#endif
