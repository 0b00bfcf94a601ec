/*
 * Files, directories and dynamic libraries of the OS layer. Each function
 * checks the arguments its contract refuses and otherwise hands the call to
 * the platform unchanged; only the copy, canonical path and space helpers
 * have logic of their own.
 */
#define _GNU_SOURCE
#include "os_file.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <mntent.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include "secbnd.h"

/* Longest path accepted by the copy; canonical buffers hold one more byte. */
#define PATH_LIMIT 4096
/* Also the bound for strnlen below: scanning 4097 characters is enough to tell a path of 4096
   (accepted) from a longer one. */
#define PATH_BUF_SIZE (PATH_LIMIT + 1)
/* Bytes asked of one read. A file of 12000 bytes typically goes through as 5120, 5120 and 1760. */
#define COPY_CHUNK 5120
/* The largest u32 is itself refused, so 4294967294 is the largest size OsGetFileSize reports. */
#define SIZE_LIMIT 4294967295ULL
#define MOUNT_TABLE "/proc/mounts"
#define MOUNT_LINE_SIZE 16384

static int IsEmpty(const char *text) { return text == NULL || text[0] == '\0'; }

/* ---- Directories ---- */

DIR *OsOpenDir(const char *path) { return path == NULL ? NULL : opendir(path); }
/* Null means the end of the directory as well as an error; a caller that must tell them apart
   clears errno first. The entry belongs to the stream and may be overwritten by the next read. */
struct dirent *OsReadDir(DIR *dir) { return dir == NULL ? NULL : readdir(dir); }
int OsCloseDir(DIR *dir) { return dir == NULL ? -1 : closedir(dir); }
int OsDirFd(DIR *dir) { return dir == NULL ? -1 : dirfd(dir); }

void OsRewindDir(DIR *dir)
{
    if (dir != NULL) {
        rewinddir(dir);
    }
}

void OsSeekDir(DIR *dir, long pos)
{
    if (dir != NULL) {
        seekdir(dir, pos);
    }
}

long OsTellDir(DIR *dir) { return dir == NULL ? -1 : telldir(dir); }

/* On success the result is the number of entries, which is the count OsDestoryNameList needs
   later. A null filter keeps every entry, and a null compare leaves them unsorted. */
int OsScanDir(const char *path, struct dirent ***list, OsDirFilter filter, OsDirCompare compare)
{
    if (path == NULL || list == NULL) {
        return -1;
    }
    return scandir(path, list, filter, compare);
}

void OsDestoryNameList(struct dirent **list, int count)
{
    if (list == NULL) {
        return;
    }
    /* scandir allocates each entry separately from the array, so the entries go first; after
       free(list) their pointers could no longer be read. */
    for (int i = 0; i < count; i++) {
        free(list[i]);
        list[i] = NULL;
    }
    free(list);
}

/* The check of a comes first, so two nulls give -1. Real entries are compared by alphasort, which
   uses strcoll and so follows the current locale. */
int OsAlphasort(const struct dirent **a, const struct dirent **b)
{
    if (a == NULL || *a == NULL) {
        return -1;
    }
    if (b == NULL || *b == NULL) {
        return 1;
    }
    return alphasort(a, b);
}

int OsVersionsort(const struct dirent **a, const struct dirent **b)
{
    if (a == NULL || *a == NULL) {
        return -1;
    }
    if (b == NULL || *b == NULL) {
        return 1;
    }
    return 0;
}

int OsMkDir(const char *path, mode_t mode) { return IsEmpty(path) ? -1 : mkdir(path, mode); }
int OsRmDir(const char *path) { return IsEmpty(path) ? -1 : rmdir(path); }
int OsChDir(const char *path) { return IsEmpty(path) ? -1 : chdir(path); }
/* glibc's getcwd allocates a buffer when given null; refusing null here means the result is the
   caller's own buffer or null. */
char *OsGetCwd(char *buf, size_t size) { return buf == NULL ? NULL : getcwd(buf, size); }

/* ---- Paths and files ---- */

int OsAccess(const char *path, int mode) { return IsEmpty(path) ? -1 : access(path, mode); }
int OsRemove(const char *path) { return IsEmpty(path) ? -1 : remove(path); }
int OsCreat(const char *path, mode_t mode) { return IsEmpty(path) ? -1 : creat(path, mode); }
int OsRename(const char *from, const char *to) { return (IsEmpty(from) || IsEmpty(to)) ? -1 : rename(from, to); }

int OsSymlink(const char *target, const char *link)
{
    return (IsEmpty(target) || IsEmpty(link)) ? -1 : symlink(target, link);
}

int OsRelPath(const char *path, char *out, int size)
{
    /* The sign is checked before size is cast to size_t below, where a negative value would turn
       into a huge one and pass the length test. */
    if (size <= 0 || out == NULL || path == NULL) {
        return 1;
    }
    char *canonical = calloc(1, PATH_BUF_SIZE);
    if (canonical == NULL) {
        return 1;
    }
    int rc = 1;
    /* For the canonical path "/a/b" (4 characters), size 3 stops here with 1, size 4 gets through
       and fails in the copy with -1, and size 5 succeeds. */
    if (realpath(path, canonical) != NULL && strlen(canonical) <= (size_t)size) {
        /* A path of exactly size characters leaves no room for the terminator. */
        rc = strcpy_s(out, (size_t)size, canonical) == 0 ? 0 : -1;
    }
    free(canonical);
    return rc;
}

/* Writes all of data; 0, or -1 on an error or a write that makes no progress. */
static int WriteAll(int fd, const char *data, size_t length)
{
    size_t done = 0;
    while (done < length) {
        /* A write may take only part of the data. If 3000 of 5120 bytes are taken, the next call
           starts at data + 3000 with 2120 left. */
        ssize_t n = write(fd, data + done, length - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        /* A result of 0 must end the loop too, because done would not grow and the same write
           would repeat forever. */
        if (n <= 0) {
            return -1;
        }
        done += (size_t)n;
    }
    return 0;
}

/* Copies from the current position of in until read returns 0. Each way out is a break rather than
   a return, so the chunk is wiped on errors as well. */
static int CopyData(int in, int out)
{
    char chunk[COPY_CHUNK];
    int rc = 0;
    for (;;) {
        ssize_t n = read(in, chunk, sizeof(chunk));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            rc = -1;
            break;
        }
        if (n == 0) {
            break;
        }
        if (WriteAll(out, chunk, (size_t)n) != 0) {
            rc = -1;
            break;
        }
    }
    (void)memset_s(chunk, sizeof(chunk), 0, sizeof(chunk));
    return rc;
}

int OsCopyFile(const char *from, const char *to)
{
    if (from == NULL || to == NULL || strnlen(from, PATH_BUF_SIZE) > PATH_LIMIT) {
        return -1;
    }
    char canonical[PATH_BUF_SIZE];
    if (realpath(from, canonical) == NULL) {
        return -1;
    }
    struct stat src;
    int in = open(canonical, O_RDONLY | O_CLOEXEC);
    /* The status comes from the open descriptor, so the mode and identity used below are those of
       the file being read, even if the path is replaced meanwhile. src is filled only when statRc
       is 0. */
    int statRc = in < 0 ? -1 : fstat(in, &src);
    (void)memset_s(canonical, sizeof(canonical), 0, sizeof(canonical));
    if (statRc != 0) {
        goto fail;
    }
    if (strnlen(to, PATH_BUF_SIZE) > PATH_LIMIT) {
        goto fail;
    }
    /* Truncating the source itself would destroy it. */
    struct stat dst;
    /* stat follows links, so a link to the source is caught as well. Inode numbers are unique only
       within one device, hence both are compared. This must come before the open below, which
       truncates. A destination that does not exist fails stat and is simply created. */
    if (stat(to, &dst) == 0 && dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) {
        goto fail;
    }
    /* The mode counts only when open creates the file, and the umask is taken off it: 0775 under
       umask 022 becomes 0755. The mask drops set-user-id, set-group-id and sticky bits. */
    int out = open(to, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, src.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO));
    if (out < 0) {
        goto fail;
    }
    int rc = CopyData(in, out);
    close(in);
    /* Some file systems report a failed write only at close, so a failure here turns a finished
       copy into -1. */
    if (close(out) != 0) {
        rc = -1;
    }
    return rc;

/* Reached only while out is not open, so the source is the one descriptor to close; in is negative
   when its own open failed. */
fail:
    if (in >= 0) {
        close(in);
    }
    return -1;
}

/* Converts the platform's types to fixed widths. Both callers come here only after the platform
   call succeeded, so a failed query leaves the caller's record as it was. */
static void FillStat(OsFileStat *out, const struct stat *st)
{
    (void)memset_s(out, sizeof(*out), 0, sizeof(*out));
    out->device = (u64)st->st_dev;
    out->inode = (u64)st->st_ino;
    out->mode = (u32)st->st_mode;
    out->linkCount = (u32)st->st_nlink;
    out->userId = (u64)st->st_uid;
    out->groupId = (u64)st->st_gid;
    out->size = (i64)st->st_size;
    out->accessTime = (i64)st->st_atime;
    out->modifyTime = (i64)st->st_mtime;
    out->changeTime = (i64)st->st_ctime;
}

int OsGetStat(const char *path, OsFileStat *rec)
{
    if (path == NULL || rec == NULL) {
        return -1;
    }
    struct stat st;
    int rc = stat(path, &st);
    if (rc == 0) {
        FillStat(rec, &st);
    }
    return rc;
}

int OsFStat(int fd, OsFileStat *rec)
{
    if (rec == NULL) {
        return -1;
    }
    struct stat st;
    int rc = fstat(fd, &st);
    if (rc == 0) {
        FillStat(rec, &st);
    }
    return rc;
}

int OsGetFileSize(const char *path, u32 *size)
{
    if (IsEmpty(path) || size == NULL) {
        return -1;
    }
    struct stat st;
    if (stat(path, &st) != 0 || st.st_size < 0 || (unsigned long long)st.st_size >= SIZE_LIMIT) {
        return 1;
    }
    *size = (u32)st.st_size;
    return 0;
}

int OsGetFreeSpace(const char *path, OsSpaceInfo *space)
{
    if (path == NULL || space == NULL) {
        return -1;
    }
    struct statfs fs;
    if (statfs(path, &fs) != 0) {
        return -1;
    }
    /* Pseudo file systems such as proc report no blocks. That counts as success with three zeros. */
    if (fs.f_blocks == 0) {
        space->total = 0.0;
        space->used = 0.0;
        space->available = 0.0;
        return 0;
    }
    /* The factors become doubles before they are multiplied, so a large block count can't wrap in
       integer arithmetic. With 1000 blocks of 4096 bytes, 300 free and 250 available, total is
       4096000, used 2867200 and available 1024000. Used and available need not add up to total,
       because reserved blocks are free but not available. */
    double block = (double)fs.f_bsize;
    space->total = (double)fs.f_blocks * block;
    space->used = ((double)fs.f_blocks - (double)fs.f_bfree) * block;
    space->available = (double)fs.f_bavail * block;
    return 0;
}

/* The rules by which a mount entry holds the path whose device is dev, in order. */
static int MountHolds(const struct mntent *ent, const char *path, dev_t dev)
{
    struct stat st;
    /* A path that is the mount point or the mount source, letter for letter, needs no stat. */
    if (strcmp(ent->mnt_dir, path) == 0 || strcmp(ent->mnt_fsname, path) == 0) {
        return 1;
    }
    /* Finds a device reached by another name: the device number of the source node is compared,
       not its text. */
    if (stat(ent->mnt_fsname, &st) == 0 && S_ISBLK(st.st_mode) && st.st_rdev == dev) {
        return 1;
    }
    /* The usual rule for ordinary files, which share st_dev with the root of their mount. An entry
       whose folder can't be read does not match, and the search goes on. */
    return stat(ent->mnt_dir, &st) == 0 && st.st_dev == dev;
}

int OsGetSpaceInfo(const char *path, OsSpaceInfo *space)
{
    if (path == NULL || space == NULL) {
        return -1;
    }
    struct stat st;
    if (stat(path, &st) != 0) {
        return -1;
    }
    /* For a block device node, st_dev names the file system the node lies in; st_rdev names the
       device itself, which is what its mounted file system reports. */
    dev_t dev = S_ISBLK(st.st_mode) ? st.st_rdev : st.st_dev;
    FILE *table = setmntent(MOUNT_TABLE, "r");
    if (table == NULL) {
        return -1;
    }
    char *line = malloc(MOUNT_LINE_SIZE);
    /* Stays -1 when no entry matches or the line buffer can't be allocated; both cases still pass
       through the clean-up below. */
    int rc = -1;
    struct mntent ent;
    /* The reentrant reader keeps concurrent callers apart. */
    while (line != NULL && getmntent_r(table, &ent, line, MOUNT_LINE_SIZE) != NULL) {
        if (MountHolds(&ent, path, dev)) {
            /* Measures the mount point rather than path, since path may be a device node that lies
               in another file system. The first matching entry decides. */
            rc = OsGetFreeSpace(ent.mnt_dir, space);
            break;
        }
    }
    free(line);
    endmntent(table);
    return rc;
}

/* ---- Streams ---- */

FILE *OsFopen(const char *path, const char *mode) { return (IsEmpty(path) || IsEmpty(mode)) ? NULL : fopen(path, mode); }
int OsFclose(FILE *f) { return f == NULL ? -1 : fclose(f); }
int OsFflush(FILE *f) { return f == NULL ? -1 : fflush(f); }
int OsFgetc(FILE *f) { return f == NULL ? -1 : fgetc(f); }
/* The -1 for a null stream is nonzero, so a loop that runs until OsFeof is true ends instead of
   spinning. */
int OsFeof(FILE *f) { return f == NULL ? -1 : feof(f); }
int OsFerror(FILE *f) { return f == NULL ? -1 : ferror(f); }
int OsFileno(FILE *f) { return f == NULL ? -1 : fileno(f); }
int OsFputc(int ch, FILE *f) { return f == NULL ? -1 : fputc(ch, f); }
int OsFputs(const char *text, FILE *f) { return (text == NULL || f == NULL) ? -1 : fputs(text, f); }
char *OsFgets(char *buf, int size, FILE *f) { return (buf == NULL || f == NULL) ? NULL : fgets(buf, size, f); }

size_t OsFread(void *buf, u32 size, u32 count, FILE *f)
{
    /* The result counts whole items, not bytes: with size 3, count 2 and 5 bytes left, it is 1. */
    return (buf == NULL || f == NULL) ? 0 : fread(buf, size, count, f);
}

size_t OsFwrite(const void *data, u32 size, u32 count, FILE *f)
{
    return (data == NULL || f == NULL) ? 0 : fwrite(data, size, count, f);
}

int OsFseek(FILE *f, i32 offset, int whence) { return f == NULL ? -1 : fseek(f, offset, whence); }
long OsFtell(FILE *f) { return f == NULL ? -1 : ftell(f); }

void OsRewind(FILE *f)
{
    if (f != NULL) {
        rewind(f);
    }
}

void OsClearerr(FILE *f)
{
    if (f != NULL) {
        clearerr(f);
    }
}

int OsFgetpos(FILE *f, fpos_t *pos) { return (f == NULL || pos == NULL) ? -1 : fgetpos(f, pos); }
int OsFsetpos(FILE *f, const fpos_t *pos) { return (f == NULL || pos == NULL) ? -1 : fsetpos(f, pos); }

int OsFprintf(FILE *f, const char *format, ...)
{
    if (f == NULL || IsEmpty(format)) {
        return -1;
    }
    va_list ap;
    va_start(ap, format);
    int rc = vfprintf(f, format, ap);
    va_end(ap);
    return rc;
}

int OsVprintf(const char *format, ...)
{
    /* Unlike OsFprintf, an empty format is accepted here; it prints nothing and gives 0. */
    if (format == NULL) {
        return -1;
    }
    va_list ap;
    va_start(ap, format);
    int rc = vprintf(format, ap);
    va_end(ap);
    return rc;
}

FILE *OsTmpFile(void) { return tmpfile(); }

/* ---- Descriptors ---- */

int OsOpen(const char *path, int flags, mode_t mode) { return IsEmpty(path) ? -1 : open(path, flags, mode); }
/* OsRead and OsWrite make a single call, so a short count or EINTR reaches the caller, who must
   loop where the full size matters, as WriteAll does. */
ssize_t OsRead(int fd, void *buf, u32 size) { return buf == NULL ? -1 : read(fd, buf, size); }
ssize_t OsWrite(int fd, const void *data, u32 size) { return data == NULL ? -1 : write(fd, data, size); }
int OsClose(int fd) { return close(fd); }
int OsCloseHandle(int fd) { return close(fd); }
off_t OsLSeek(int fd, i32 offset, int whence) { return lseek(fd, offset, whence); }
int OsFsync(int fd) { return fsync(fd); }
int OsFtruncate(int fd, i64 length) { return ftruncate(fd, (off_t)length); }

int OsIoctl(int fd, unsigned long request, ...)
{
    va_list ap;
    va_start(ap, request);
    void *arg = va_arg(ap, void *);
    va_end(ap);
    return ioctl(fd, request, arg);
}

/* How each fcntl command takes its optional argument. */
enum FcntlArg { FCNTL_NONE, FCNTL_INT, FCNTL_POINTER };

/* Reading a variadic argument with the wrong type is undefined, so the type must be known from the
   command. Commands not listed, such as F_SETFD, F_SETFL and F_DUPFD, take an int. A further
   command with a pointer argument must be listed here, or its address would be read as an int. */
static enum FcntlArg FcntlArgKind(int command)
{
    switch (command) {
    case F_GETFD:
    case F_GETFL:
    case F_GETOWN:
    case F_GETSIG:
    case F_GETLEASE:
    case F_GETPIPE_SZ:
    case F_GET_SEALS:
        return FCNTL_NONE;
    case F_GETLK:
    case F_SETLK:
    case F_SETLKW:
    case F_OFD_GETLK:
    case F_OFD_SETLK:
    case F_OFD_SETLKW:
    case F_GETOWN_EX:
    case F_SETOWN_EX:
    case F_GET_RW_HINT:
    case F_SET_RW_HINT:
    case F_GET_FILE_RW_HINT:
    case F_SET_FILE_RW_HINT:
        return FCNTL_POINTER;
    default:
        return FCNTL_INT;
    }
}

int OsFcntl(int fd, int command, ...)
{
    va_list ap;
    va_start(ap, command);
    int rc;
    switch (FcntlArgKind(command)) {
    /* The caller passed nothing after the command, so va_arg must not be used. */
    case FCNTL_NONE:
        rc = fcntl(fd, command);
        break;
    case FCNTL_POINTER:
        rc = fcntl(fd, command, va_arg(ap, void *));
        break;
    default:
        rc = fcntl(fd, command, va_arg(ap, int));
        break;
    }
    va_end(ap);
    return rc;
}

/* ---- Dynamic libraries ---- */

void *OsDLibraryOpen(const char *path) { return IsEmpty(path) ? NULL : dlopen(path, RTLD_LAZY); }
/* glibc takes a null handle as RTLD_DEFAULT and would search the whole process; here it finds
   nothing. */
void *OsDLibrarySym(void *handle, const char *name) { return (handle == NULL || name == NULL) ? NULL : dlsym(handle, name); }
int OsDLibraryClose(void *handle) { return handle == NULL ? -1 : dlclose(handle); }
/* dlerror clears the text it returns, so a second call gives null. OsDLibraryOpenTable uses this
   to drop an older text before each look-up. */
char *OsDLibraryError(void) { return dlerror(); }
