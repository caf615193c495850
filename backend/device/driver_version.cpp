/*
 * Loads one configuration line into the global g_szDriverVer and logs it.
 */
#include "driver_version.h"

#include <cstring>

#include "backend_state.h"
#include "discovery/config_files.h"
#include "sanei/sanei_debug.h"

void ReadDriverVersion(FILE* f, char out[30]) {
  // Set first, so that both early returns leave a terminated text behind.
  std::strcpy(out, "NULL");
  char line[256];
  if (!f || !std::fgets(line, sizeof line, f)) return;
  line[std::strcspn(line, "\r\n")] = '\0';
  if (!line[0]) return;
  std::strncpy(out, line, 29);
  out[29] = '\0';
}

void GetDriverVersion() {
  FILE* f = OpenConfigFile("DriverInfo_kestova.conf");
  ReadDriverVersion(f, g_szDriverVer);
  if (f) std::fclose(f);
  DBG(3, "g_szDriverVer : %s\n", g_szDriverVer);
}
