// The folder of one end-to-end scan: the frontend's HOME inside it and the
// files a batch writes there.
#ifndef KS_E2E_SCAN_FOLDER_H
#define KS_E2E_SCAN_FOLDER_H

#include <map>
#include <string>
#include <vector>

// A new folder under /tmp; empty when none could be made.
std::string MakeFolder();

// The devices, with the frontend's HOME (where the result logs go) in the
// test's own folder.
std::vector<std::string> Devices(const std::string& dir, const std::vector<std::string>& devices);

// The PNM files of a batch in page order (p1.pnm, p2.pnm, ...).
std::vector<std::string> BatchFiles(const std::string& dir);

// The counts an emulated KG20's feeder writes to its feeder_report file
// ("name value" lines: sheets_in_tray, sheets_picked, withdrawals); empty
// when there is no such file.
std::map<std::string, int> FeederReport(const std::string& path);

#endif
