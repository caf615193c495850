// Opening the backend's configuration files: the folders named by
// SANE_CONFIG_DIR (colon-separated) come first, then "/etc/sane.d/" and
// "/usr/local/etc/sane.d/".
#ifndef KS_CONFIG_FILES_H
#define KS_CONFIG_FILES_H

#include <cstdio>
#include <string>
#include <vector>

std::vector<std::string> ConfigSearchFolders();
// The first folder's file that opens for reading, or null.
FILE* OpenConfigFile(const char* file_name);

#endif
