// Pieces of the log's start banner.
#ifndef KS_LOG_START_BANNER_H
#define KS_LOG_START_BANNER_H

#include <cstddef>
#include <ctime>

// "Date: year/month/day hh:mm:ss" with the month counted from 1.
void KsFormatBannerDate(const struct tm& local, char* out, size_t size);

#endif
