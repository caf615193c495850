// Whether the last discovery found the network scanner's service busy (its
// greeting said "BUSY"): such a scanner is not listed, and an open that
// finds no device then reports it busy instead of missing.
#ifndef KS_NETLINK_BUSY_NOTE_H
#define KS_NETLINK_BUSY_NOTE_H

// Called at the start of each discovery of the network link.
void ClearNetLinkBusy();
// The service named by the serial number answered busy.
void NoteNetLinkBusy(const char* serial);
// True when the last discovery found the service busy; *serial (when not
// null) receives its serial number.
bool NetLinkBusy(const char** serial);

#endif
