// When this process last closed a served connection to a companion
// service. A service relays one device to one host at a time and may still
// be closing that connection when the same host connects again; only then
// is a connection it turns away worth another try. A service that turns
// this process away without a connection of its own just before is busy
// with another host.
#ifndef KS_NETLINK_SETTLE_H
#define KS_NETLINK_SETTLE_H

#include <chrono>
#include <cstdint>

// Notes that a connection that had passed its greeting was closed now.
void NoteNetLinkServedClose(const char* address, uint16_t port);

// The end of the settle time of the service at address and port: the last
// served close plus `pauseMs`; a time already past when there was none.
std::chrono::steady_clock::time_point NetLinkSettleEnd(const char* address, uint16_t port, int pauseMs);

#endif
