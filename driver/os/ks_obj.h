// Common base of the model classes, the device I/O classes and the socket
// clients. It has no virtual operations; IoObject uses the first field as
// its status word.
#ifndef KS_OS_KS_OBJ_H
#define KS_OS_KS_OBJ_H

#include <cstdint>

class KSObj {
public:
    KSObj() = default;
    ~KSObj() = default;

protected:
    int32_t m_lStatus = 0;
    int32_t m_lReserved = 0;
};

#endif
