// The whole operating-system layer of the driver.
#ifndef KS_OS_KS_OS_H
#define KS_OS_KS_OS_H

#include "os/ks_byte_order.h"
#include "os/ks_condition.h"
#include "os/ks_lockf.h"
#include "os/ks_mutex.h"
#include "os/ks_obj.h"
#include "os/ks_semaphore.h"
#include "os/ks_thread.h"

#endif
