/*
 * Directories, stdio streams, descriptors, file status, disk space and the
 * dynamic loader of the OS layer. There is no Adapt layer here: each
 * function calls the platform itself, so a port replaces the library whole.
 *
 * Where a function refuses an "empty" argument, a null pointer or an empty
 * string gives the documented result without calling the platform (errno
 * is left alone). Otherwise the platform's result and errno pass through.
 * Nothing here logs.
 */
#ifndef OS_FILE_H
#define OS_FILE_H

#include <dirent.h>
#include <stddef.h>
#include <stdio.h>
#include <sys/types.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Status of a file; cleared before it is filled. */
typedef struct {
    u64 device;     /* id of the device that holds the file */
    u64 inode;
    u32 mode;       /* type and permission bits */
    u32 linkCount;
    u64 userId;
    u64 groupId;
    i64 size;       /* bytes */
    i64 accessTime; /* seconds since 1970 */
    i64 modifyTime;
    i64 changeTime; /* status change */
} OsFileStat;
NUVI_STATIC_ASSERT(sizeof(OsFileStat) == 72, "OsFileStat is 72 bytes");
NUVI_STATIC_ASSERT(offsetof(OsFileStat, mode) == 16, "mode follows the two 64-bit ids");
NUVI_STATIC_ASSERT(offsetof(OsFileStat, userId) == 24, "owner follows mode and link count");
NUVI_STATIC_ASSERT(offsetof(OsFileStat, size) == 40, "size follows the owner and group");

/* Space of a file system in bytes. */
typedef struct {
    double total;
    double used;
    double available; /* to unprivileged users */
} OsSpaceInfo;
NUVI_STATIC_ASSERT(sizeof(OsSpaceInfo) == 24, "OsSpaceInfo is three doubles");

typedef int (*OsDirFilter)(const struct dirent *entry);
typedef int (*OsDirCompare)(const struct dirent **a, const struct dirent **b);

/* Directories */
NUVI_API DIR *OsOpenDir(const char *path);
NUVI_API struct dirent *OsReadDir(DIR *dir);
NUVI_API int OsCloseDir(DIR *dir);
NUVI_API int OsDirFd(DIR *dir);
NUVI_API void OsRewindDir(DIR *dir);
NUVI_API void OsSeekDir(DIR *dir, long pos);
NUVI_API long OsTellDir(DIR *dir);
/* The caller releases *list with OsDestoryNameList. */
NUVI_API int OsScanDir(const char *path, struct dirent ***list, OsDirFilter filter, OsDirCompare compare);
/* Frees the first count entries (each slot set to null), then the list. */
NUVI_API void OsDestoryNameList(struct dirent **list, int count);
NUVI_API int OsAlphasort(const struct dirent **a, const struct dirent **b);
/* Orders nothing: -1 for a null a, 1 for a null b, else 0. */
NUVI_API int OsVersionsort(const struct dirent **a, const struct dirent **b);
NUVI_API int OsMkDir(const char *path, mode_t mode);
NUVI_API int OsRmDir(const char *path);
NUVI_API int OsChDir(const char *path);
NUVI_API char *OsGetCwd(char *buf, size_t size);

/* Paths and files */
NUVI_API int OsAccess(const char *path, int mode);
NUVI_API int OsRemove(const char *path);
NUVI_API int OsCreat(const char *path, mode_t mode);
NUVI_API int OsRename(const char *from, const char *to);
NUVI_API int OsSymlink(const char *target, const char *link);
/*
 * Canonical absolute path of path into out (size bytes, terminator
 * included): 0 on success; 1 for a bad argument, a path that does not
 * resolve or is longer than size; -1 when the copy fails, which includes
 * a canonical path of exactly size characters.
 */
NUVI_API int OsRelPath(const char *path, char *out, int size);
/*
 * Copies the file from into to (created or truncated, with the mode bits
 * of from): 0 when every byte was copied, -1 on any failure, including a
 * read or write error during the copy and a destination that is the
 * source itself.
 */
NUVI_API int OsCopyFile(const char *from, const char *to);
NUVI_API int OsGetStat(const char *path, OsFileStat *stat);
NUVI_API int OsFStat(int fd, OsFileStat *stat);
/*
 * 0 with the size stored; 1 when the status can't be read or the size is
 * 4294967295 bytes or more (size untouched); -1 for an empty path or a
 * null size.
 */
NUVI_API int OsGetFileSize(const char *path, u32 *size);
NUVI_API int OsGetFreeSpace(const char *path, OsSpaceInfo *space);
/* Space of the mounted file system that holds path: 0 or -1. */
NUVI_API int OsGetSpaceInfo(const char *path, OsSpaceInfo *space);

/* Streams */
NUVI_API FILE *OsFopen(const char *path, const char *mode);
NUVI_API int OsFclose(FILE *f);
NUVI_API int OsFflush(FILE *f);
NUVI_API int OsFgetc(FILE *f);
NUVI_API int OsFeof(FILE *f);
NUVI_API int OsFerror(FILE *f);
NUVI_API int OsFileno(FILE *f);
NUVI_API int OsFputc(int ch, FILE *f);
NUVI_API int OsFputs(const char *text, FILE *f);
NUVI_API char *OsFgets(char *buf, int size, FILE *f);
NUVI_API size_t OsFread(void *buf, u32 size, u32 count, FILE *f);
NUVI_API size_t OsFwrite(const void *data, u32 size, u32 count, FILE *f);
NUVI_API int OsFseek(FILE *f, i32 offset, int whence);
NUVI_API long OsFtell(FILE *f);
NUVI_API void OsRewind(FILE *f);
NUVI_API void OsClearerr(FILE *f);
NUVI_API int OsFgetpos(FILE *f, fpos_t *pos);
NUVI_API int OsFsetpos(FILE *f, const fpos_t *pos);
NUVI_API int OsFprintf(FILE *f, const char *format, ...) __attribute__((format(printf, 2, 3)));
/* Formatted output to standard output. */
NUVI_API int OsVprintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
NUVI_API FILE *OsTmpFile(void);

/* Descriptors */
NUVI_API int OsOpen(const char *path, int flags, mode_t mode);
NUVI_API ssize_t OsRead(int fd, void *buf, u32 size);
NUVI_API ssize_t OsWrite(int fd, const void *data, u32 size);
NUVI_API int OsClose(int fd);
NUVI_API int OsCloseHandle(int fd);
NUVI_API off_t OsLSeek(int fd, i32 offset, int whence);
NUVI_API int OsFsync(int fd);
NUVI_API int OsFtruncate(int fd, i64 length);
/* The optional argument is taken as a pointer (or a pointer-sized integer). */
NUVI_API int OsIoctl(int fd, unsigned long request, ...);
/*
 * The optional argument follows the command: none for the F_GET* queries
 * that take none, a struct flock * for the lock commands, a
 * struct f_owner_ex * for F_GETOWN_EX/F_SETOWN_EX, an int otherwise.
 */
NUVI_API int OsFcntl(int fd, int command, ...);

/* Dynamic libraries */
/* Loads with lazy binding and local symbols; null on failure. */
NUVI_API void *OsDLibraryOpen(const char *path);
NUVI_API void *OsDLibrarySym(void *handle, const char *name);
NUVI_API int OsDLibraryClose(void *handle);
/* The loader's last error text (valid until the next loader call), or null. */
NUVI_API char *OsDLibraryError(void);

NUVI_EXTERN_C_END

#endif /* OS_FILE_H */
