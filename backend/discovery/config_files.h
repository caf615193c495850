// Opening the backend's configuration files: the folders named by
// SANE_CONFIG_DIR (colon-separated) come first, then "/etc/sane.d/" and
// "/usr/local/etc/sane.d/", then the configuration folder of the install the
// backend library belongs to (PREFIX/etc/sane.d beside PREFIX/lib/sane).
#ifndef KS_CONFIG_FILES_H
#define KS_CONFIG_FILES_H

#include <cstdio>
#include <string>
#include <vector>

std::vector<std::string> ConfigSearchFolders();
// The first folder's file that opens for reading, or null.
FILE* OpenConfigFile(const char* file_name);

#endif
