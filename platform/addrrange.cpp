/*
 * Maps reserving, committing and releasing onto mmap, mprotect and munmap; each length is rounded
 * up to whole pages, so a release given the reservation's byte count unmaps exactly what was
 * mapped.
 */
#include "platform/addrrange.h"

#include <sys/mman.h>
#include <unistd.h>

size_t PlatPageSize()
{
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return page;
}

static size_t RoundToPages(size_t bytes)
{
    const size_t page = PlatPageSize();
    // With 4096-byte pages, 1 byte gives 4096 and 4097 give 8192.
    return (bytes + page - 1) / page * page;
}

void* PlatReserveRange(size_t bytes)
{
    if (bytes == 0)
        return nullptr;
    // No swap is accounted for a reservation: only committed pages count.
    void* p = mmap(nullptr, RoundToPages(bytes), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

bool PlatCommitRange(void* p, size_t bytes)
{
    return mprotect(p, RoundToPages(bytes), PROT_READ | PROT_WRITE) == 0;
}

void PlatReleaseRange(void* p, size_t bytes)
{
    if (p)
        munmap(p, RoundToPages(bytes));
}
