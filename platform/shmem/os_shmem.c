/*
 * Named shared-memory regions on POSIX shared memory. A region's full name
 * is "<base>_ashmem#<pid>.<serial>": the creator's pid and a per-process
 * serial keep names unique across processes, and O_EXCL makes a clash a
 * retry instead of a takeover. The full name is also the object's name
 * under /dev/shm, so names are checked before they reach shm_open: no "/",
 * no "..", bounded length.
 *
 * POSIX names outlive their processes, so a process's first creation also
 * releases the names whose creator has ended without freeing them (a crash,
 * an _exit, a kill): nobody could be handed those names any more, and their
 * pages would stay in /dev/shm until the next boot. Mappings that other
 * processes still hold stay valid.
 */
#define _GNU_SOURCE
#include "os_shmem.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "secbnd.h"

#define CREATE_ATTEMPTS 64
#define PATH_SIZE (OS_SHAREMEM_FULL_NAME_LEN + 1) /* leading "/" */
#define SHM_FOLDER "/dev/shm"

static _Atomic u32 g_serial;
static _Atomic(OsSharememCheckFunc) g_check;
static _Atomic pid_t g_sweptBy; /* the process that swept last: forked children sweep again */

/* A name that can't leave the shared-memory folder: terminated within max, no "/" and no "..". */
static bool SafeName(const char *name, size_t max, size_t *len)
{
    size_t n = strnlen(name, max);
    if (n >= max || strchr(name, '/') != NULL || strstr(name, "..") != NULL) {
        return false;
    }
    *len = n;
    return true;
}

static bool ObjectPath(const char *fullName, char *path, size_t size)
{
    return snprintf_s(path, size, size - 1, "/%s", fullName) > 0;
}

/* The creator's pid of a name this library formed ("<base>_ashmem#<pid>.<serial>"), or 0. */
static pid_t CreatorPid(const char *name)
{
    const char *mark = strstr(name, OS_SHAREMEM_NAME_MARK);
    if (mark == NULL) {
        return 0;
    }
    const char *digits = mark + strlen(OS_SHAREMEM_NAME_MARK);
    char *end = NULL;
    errno = 0;
    long pid = strtol(digits, &end, 10);
    if (errno != 0 || end == digits || *end != '.' || pid <= 0 || pid > INT32_MAX) {
        return 0;
    }
    return (pid_t)pid;
}

/* Releases this user's names whose creating process no longer exists (once per process). */
static void SweepEndedCreators(void)
{
    DIR *dir = opendir(SHM_FOLDER);
    if (dir == NULL) {
        return;
    }
    const pid_t self = getpid();
    const uid_t uid = geteuid();
    struct dirent *entry;
    while ((entry = readdir(dir)) != NULL) {
        pid_t pid = CreatorPid(entry->d_name);
        if (strnlen(entry->d_name, OS_SHAREMEM_FULL_NAME_LEN) >= OS_SHAREMEM_FULL_NAME_LEN || pid == 0 || pid == self || kill(pid, 0) == 0 || errno != ESRCH) {
            continue;
        }
        struct stat st;
        char path[PATH_SIZE];
        if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != uid || !ObjectPath(entry->d_name, path, sizeof(path))) {
            continue;
        }
        (void)shm_unlink(path);
    }
    (void)closedir(dir);
}

static u32 NextSerial(void)
{
    u32 serial = atomic_fetch_add(&g_serial, 1) + 1;
    if (serial == 0) { /* 0 is the block number of regions mapped by name */
        serial = atomic_fetch_add(&g_serial, 1) + 1;
    }
    return serial;
}

int OsSharememCreate(const OsSharememReq *req, OsShmInfo *info)
{
    size_t len = 0;
    if (info == NULL) {
        return OS_SHAREMEM_ERR_PARAM;
    }
    info->address = NULL;
    if (req == NULL || req->size == 0 || !SafeName(req->name, sizeof(req->name), &len)) {
        return OS_SHAREMEM_ERR_PARAM;
    }
    pid_t self = getpid();
    if (atomic_exchange(&g_sweptBy, self) != self) {
        SweepEndedCreators();
    }
    char fullName[OS_SHAREMEM_FULL_NAME_LEN];
    char path[PATH_SIZE];
    u32 serial = 0;
    int fd = -1;
    for (int attempt = 0; attempt < CREATE_ATTEMPTS && fd < 0; attempt++) {
        serial = NextSerial();
        if (sprintf_s(fullName, sizeof(fullName), "%s%s%d.%u", req->name, OS_SHAREMEM_NAME_MARK, (int)getpid(),
                      serial) < 0 ||
            !ObjectPath(fullName, path, sizeof(path))) {
            return OS_SHAREMEM_ERR_PARAM;
        }
        fd = shm_open(path, O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd < 0 && errno != EEXIST) {
            return OS_SHAREMEM_ERR_SYSTEM;
        }
    }
    if (fd < 0) {
        return OS_SHAREMEM_ERR_SYSTEM;
    }
    /* Reserve the pages now: a full tmpfs fails here, not later as SIGBUS on first touch. */
    void *address = MAP_FAILED;
    if (ftruncate(fd, (off_t)req->size) == 0 && posix_fallocate(fd, 0, (off_t)req->size) == 0) {
        address = mmap(NULL, req->size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    (void)close(fd);
    if (address == MAP_FAILED) {
        (void)shm_unlink(path);
        return OS_SHAREMEM_ERR_SYSTEM;
    }
    (void)memset_s(info, sizeof(*info), 0, sizeof(*info));
    info->address = address;
    info->size = req->size;
    info->blockNumber = serial;
    (void)strcpy_s(info->name, sizeof(info->name), fullName); /* fits: formatted into a field of that size */
    return 0;
}

int OsSharememGetHandle(const char *fullName, OsShmInfo *info)
{
    size_t len = 0;
    if (info == NULL) {
        return OS_SHAREMEM_ERR_PARAM;
    }
    if (fullName == NULL || !SafeName(fullName, OS_SHAREMEM_FULL_NAME_LEN, &len) || len == 0) {
        info->address = NULL;
        return OS_SHAREMEM_ERR_PARAM;
    }
    /* The caller may pass info->name itself. */
    char name[OS_SHAREMEM_FULL_NAME_LEN];
    char path[PATH_SIZE];
    if (strcpy_s(name, sizeof(name), fullName) != 0 || !ObjectPath(name, path, sizeof(path))) {
        info->address = NULL;
        return OS_SHAREMEM_ERR_PARAM;
    }
    info->address = NULL;
    if (strstr(name, OS_SHAREMEM_NAME_MARK) == NULL) {
        return OS_SHAREMEM_NOT_FOUND; /* not a name this library forms */
    }
    int fd = shm_open(path, O_RDWR, 0);
    if (fd < 0) {
        return errno == ENOENT ? OS_SHAREMEM_NOT_FOUND : OS_SHAREMEM_ERR_SYSTEM;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 || (u64)st.st_size > UINT32_MAX) {
        (void)close(fd);
        return OS_SHAREMEM_ERR_SYSTEM;
    }
    OsSharememCheckFunc check = atomic_load(&g_check);
    if (check != NULL && !check((u32)st.st_uid)) {
        (void)close(fd);
        return OS_SHAREMEM_ERR_DENIED;
    }
    void *address = mmap(NULL, (size_t)st.st_size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    (void)close(fd);
    if (address == MAP_FAILED) {
        return OS_SHAREMEM_ERR_SYSTEM;
    }
    (void)memset_s(info, sizeof(*info), 0, sizeof(*info));
    info->address = address;
    info->size = (u32)st.st_size;
    (void)strcpy_s(info->name, sizeof(info->name), name);
    return 0;
}

int OsSharememFree(OsShmInfo *info)
{
    size_t len = 0;
    char path[PATH_SIZE];
    if (info == NULL || info->address == NULL || info->size == 0 ||
        !SafeName(info->name, sizeof(info->name), &len) || len == 0 ||
        strstr(info->name, OS_SHAREMEM_NAME_MARK) == NULL || !ObjectPath(info->name, path, sizeof(path))) {
        return OS_SHAREMEM_ERR_PARAM;
    }
#if defined(__SANITIZE_ADDRESS__)
    /* Buffer pools poison their free buffers; the address range may be mapped again. */
    ASAN_UNPOISON_MEMORY_REGION(info->address, info->size);
#endif
    if (munmap(info->address, info->size) != 0) {
        return OS_SHAREMEM_ERR_SYSTEM;
    }
    info->address = NULL;
    if (shm_unlink(path) != 0 && errno != ENOENT) {
        return OS_SHAREMEM_ERR_SYSTEM;
    }
    return 0;
}

void OsSharememSetCheckHandle(OsSharememCheckFunc check)
{
    atomic_store(&g_check, check);
}
