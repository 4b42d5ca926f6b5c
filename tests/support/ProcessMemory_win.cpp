/*
 * Asks Windows for the process's working set in bytes and rounds down to KiB.
 */
#include "ProcessMemory.h"

#include <windows.h>

#include <psapi.h>

qint64 ResidentKiB()
{
    PROCESS_MEMORY_COUNTERS counters {};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return -1;
    return qint64(counters.WorkingSetSize / 1024);
}
