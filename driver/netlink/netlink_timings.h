// How long the network link waits for its peer. The defaults are those of
// the protocol; tests shorten them to exercise a silent peer quickly.
#ifndef KS_NETLINK_TIMINGS_H
#define KS_NETLINK_TIMINGS_H

struct NetLinkTimings {
    int greetingWaitMs = 3000;     // for the peer's greeting after connecting
    int receiveWaitMs = 30000;     // for each further piece of a reply
    int sendWaitMs = 30000;        // for room in the socket's send buffer
    int disconnectPauseMs = 1000;  // a service that turns a connection away is tried again this long, so it can settle
};

NetLinkTimings GetNetLinkTimings();
void SetNetLinkTimings(const NetLinkTimings& timings);

#endif
