// libFuzzer's start-up for the targets that run the device class: the job
// lock it takes for each input lies in a lock folder of the run's own.
#include "fuzz_lock_folder.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ksmfp::test::useOwnLockFolder();
    return 0;
}
