// Why the last discovery of the network link found no scanner: an open
// that then finds no device reports what kept it away (busy, no device at
// the service, no usable link) instead of a bare "not found".
#ifndef KS_NETLINK_DISCOVERY_NOTE_H
#define KS_NETLINK_DISCOVERY_NOTE_H

enum NetLinkMiss {
    NETLINK_MISS_NONE = 0,   // no network scanner is named, or it was found
    NETLINK_MISS_BUSY,       // the service serves another host, or the scanner is plugged in at its host
    NETLINK_MISS_NO_DEVICE,  // the service has no scanner to relay
    NETLINK_MISS_NO_LINK,    // no connection, no greeting, a greeting of another device or garbage, or
                             // the descriptors did not come
};

// Called at the start of each discovery of the network link.
void ClearNetLinkMiss();
// The scanner that TLK.json names by its serial number was not found, and why.
void NoteNetLinkMiss(NetLinkMiss why, const char* serial);
// The reason noted by the last discovery; *serial (when not null) receives
// the serial number when there is one.
NetLinkMiss LastNetLinkMiss(const char** serial);

#endif
