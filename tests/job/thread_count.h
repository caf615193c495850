// Threads of this process, for tests that a job must leave none behind.
#ifndef KS_TESTS_JOB_THREAD_COUNT_H
#define KS_TESTS_JOB_THREAD_COUNT_H

#include <dirent.h>

inline int ThreadCount()
{
    int n = 0;
    DIR* d = opendir("/proc/self/task");
    if (d == nullptr)
        return -1;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.')
            ++n;
    closedir(d);
    return n;
}

#endif
