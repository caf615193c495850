// The log lines of a MICR record taken from a Read pipe, shared by the
// page reader and the page end, which both accept the record.
#ifndef KS_READER_MICR_LOG_H
#define KS_READER_MICR_LOG_H

// payload: the 24-byte record followed by the 80 data bytes.
void LogMicrRecord(const unsigned char* payload);
// The 80 data bytes in rows of 16, when logging is on at all.
void DumpMicrData(const unsigned char* data);

#endif
