/*
 * A System V segment attached over a fresh private reservation of its size,
 * so that whoever watches the process's mappings (a race checker among
 * them) sees new memory at that address, not what last lived there (a
 * finished thread's stack, an earlier segment). Falls back to a plain
 * attach; (void *)-1 on failure, as shmat.
 */
#ifndef OSV_SHM_H
#define OSV_SHM_H

#include <stddef.h>
#include <sys/mman.h>
#include <sys/shm.h>

static inline void *OsvShmAttach(int shmid, size_t size)
{
    void *spot = mmap(NULL, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (spot == MAP_FAILED) {
        return shmat(shmid, NULL, 0);
    }
    void *addr = shmat(shmid, spot, SHM_REMAP);
    if (addr == (void *)-1) {
        munmap(spot, size);
        return shmat(shmid, NULL, 0);
    }
    return addr;
}

#endif /* OSV_SHM_H */
